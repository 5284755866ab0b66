/*
 * Builds SDF test files and keeps a second source in the index whose rows must survive whatever a
 * test does to another source. addBystander writes and indexes a 25-record file and snapshots its
 * sources row and its molecule rows. bystanderChanges later compares the database against that
 * snapshot. It also reads the first and last records back through the index and checks them
 * against the file's bytes.
 */
#include "hardeningsupport.h"

#include "testsupport.h"
#include "tsdfindex.h"

namespace Hardening {

namespace {

const QString cSourceRow = QStringLiteral("SELECT * FROM sources WHERE id=%1");
// %1 takes the source id; ordering by molecule_no makes snapshots compare row by row and lets
// bystanderChanges treat row number-1 as molecule number.
const QString cMoleculeRows = QStringLiteral("SELECT * FROM molecules WHERE source_id=%1 ORDER BY molecule_no");

} // namespace

QByteArray sdfFile(const QString& aPrefix, int aCount)
{
    QByteArray bytes;
    // Counts from 1, and a count of zero or less gives an empty array; ID holds the record number
    // and SOURCE holds the prefix.
    for (int i = 1; i <= aCount; ++i)
        bytes += TestSupport::sdfRecord(QStringLiteral("%1 %2").arg(aPrefix).arg(i),
                                        {{QStringLiteral("ID"), QString::number(i)},
                                         {QStringLiteral("SOURCE"), aPrefix}});
    return bytes;
}

Bystander addBystander(const QString& aCacheDirectory, const QString& aFilePath, QString* aError)
{
    Bystander bystander;
    bystander.fileBytes = sdfFile(QStringLiteral("Bystander"), 25);
    // Short-circuits, so the file is written only after the index is initialized; either failure
    // returns a bystander whose sourceId is 0.
    if (!TSDFIndex::initialize(aCacheDirectory, aError) || !TestSupport::writeFile(aFilePath, bystander.fileBytes))
        return {};
    const TSDFAddSourceResult added = TSDFIndex::addSource(aFilePath, aCacheDirectory, true);
    // Runs even when addSource reported an error; the next line gives the registration error
    // precedence over the indexing one.
    const TSDFIndexResult indexed = TSDFIndex::indexSource(added.sourceId, added.filePath, aCacheDirectory, {}, {});
    const QString failure = added.errorMessage.isEmpty() ? indexed.errorMessage : added.errorMessage;
    if (!failure.isEmpty()) {
        *aError = failure;
        return {};
    }
    const QString database = TSDFIndex::databaseFilePath(aCacheDirectory);
    bystander.sourceId = added.sourceId;
    bystander.filePath = added.filePath;
    // Taken right after indexing, these rows are the baseline that bystanderChanges compares
    // against.
    bystander.sourceRow = TestSupport::sqlRows(database, cSourceRow.arg(added.sourceId));
    bystander.moleculeRows = TestSupport::sqlRows(database, cMoleculeRows.arg(added.sourceId));
    return bystander;
}

QString bystanderChanges(const QString& aCacheDirectory, const Bystander& aBystander)
{
    // An empty snapshot, as a failed addBystander leaves, is reported so that the comparison
    // cannot pass vacuously.
    if (aBystander.moleculeRows.isEmpty())
        return QStringLiteral("the bystander was never indexed");
    const QString database = TSDFIndex::databaseFilePath(aCacheDirectory);
    if (TestSupport::sqlRows(database, cSourceRow.arg(aBystander.sourceId)) != aBystander.sourceRow)
        return QStringLiteral("the bystander's source row changed");
    if (TestSupport::sqlRows(database, cMoleculeRows.arg(aBystander.sourceId)) != aBystander.moleculeRows)
        return QStringLiteral("the bystander's molecule rows changed");
    // Checks only the ends: with 25 rows, numbers 1 and 25 read rows 0 and 24; a one-row snapshot
    // checks the same molecule twice.
    for (const qint64 number : {qint64(1), qint64(aBystander.moleculeRows.size())}) {
        const TSDFMolecule molecule = TSDFIndex::molecule(aCacheDirectory, aBystander.sourceId, number);
        const QVariantList& row = aBystander.moleculeRows.at(number - 1);
        // Columns 2 and 3 are the record's offset and length.
        if (!molecule.valid || molecule.record != aBystander.fileBytes.mid(row.at(2).toLongLong(), row.at(3).toLongLong()))
            return QStringLiteral("the bystander's molecule %1 does not read back: %2").arg(number).arg(molecule.errorMessage);
    }
    // An empty text means that nothing changed.
    return {};
}

} // namespace Hardening
