#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <random>
#include <utility>

// One generated SDF record, with the parts that an indexer derives from it kept apart so that a
// benchmark can build rows of the same shape without parsing.
struct TGeneratedRecord
{
    QByteArray title;
    QList<std::pair<QByteArray, QByteArray>> tags; // multi-line values joined with "\n"
    QByteArray bytes;                              // the whole record, through "$$$$\n"
};

// How large the molecules get: Full for realistic files (20 to 40 atoms, four description
// lines at most), Lean for many small records (3 to 8 atoms, one or two description lines).
enum class TSDFRecordSize { Full, Lean };

// When writing a file stops: after at least `bytes` bytes or exactly `records` records,
// whichever comes first; 0 means no limit of that kind.
struct TSDFGeneratorTarget
{
    qint64 bytes = 0;
    qint64 records = 0;
};

// Deterministic generator of multi-record SDF files that look like real compound collections:
// V2000 molfile blocks with 2D coordinates on a hexagonal grid (so rings appear), valences that
// RDKit accepts, and data items ID, NAME, FORMULA, MW, SMILES and a multi-line DESCRIPTION.
// The same seed, size and first number always give the same bytes.
class TSDFGenerator final
{
public:
    TSDFGenerator(quint32 aSeed, TSDFRecordSize aSize, qint64 aFirstNumber = 1);

    TGeneratedRecord next();

    // Writes records to aPath through a ".part" file that is renamed when complete, so an
    // interrupted run never leaves a file that looks finished.
    bool writeFile(const QString& aPath, const TSDFGeneratorTarget& aTarget, qint64* aRecordCount, QString* aError);

    // The ID item of the record with that running number, e.g. "MVB-0000042".
    static QByteArray idOf(qint64 aNumber);

private:
    struct TAtom
    {
        int gridX = 0;
        int gridY = 0;
        int degree = 0;
        int bondOrderSum = 0;
        const char* element = "C";
    };
    struct TBond
    {
        int first = 0;
        int second = 0;
        int order = 1;
    };

    quint32 below(quint32 aBound);
    void growSkeleton(int aAtomCount);
    void assignBondOrders();
    void assignElements();
    QByteArray molfileBlock() const;
    QByteArray formula(double* aMolecularWeight) const;
    QByteArray smiles() const;
    QByteArray name();
    QByteArray description();

    std::mt19937 random;
    TSDFRecordSize size;
    qint64 number;
    QList<TAtom> atoms;
    QList<TBond> bonds;
};
