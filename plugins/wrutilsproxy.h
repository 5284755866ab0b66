#pragma once

#include "wrobject.h"

#include <QByteArray>
#include <QColor>
#include <QMap>
#include <QMetaType>
#include <QPixmap>
#include <QString>
#include <QVariant>
#include <QVariantMap>

class QFile;
class WrFileFilters;

namespace RDKit {
class ROMol;
class RWMol;
} // namespace RDKit

// The host passes molecules by pointer; the plug-in never needs their layout here.
Q_DECLARE_OPAQUE_POINTER(RDKit::RWMol*)
Q_DECLARE_OPAQUE_POINTER(const RDKit::RWMol*)
Q_DECLARE_OPAQUE_POINTER(const RDKit::ROMol*)
Q_DECLARE_METATYPE(RDKit::RWMol*)
Q_DECLARE_METATYPE(const RDKit::RWMol*)
Q_DECLARE_METATYPE(const RDKit::ROMol*)

// The host's own enumerations. Only the host knows their values, so they travel as "int".
enum NMRDimType : int;
enum Units : int;
enum TNMRExpMainType : int;
enum PeakType : int;
enum TNMRScope : int;
enum SignalClassification : int;

// The host's utilities object: units, work folders, JSON, hashes, zip files, the progress display,
// names of the host's enumerations, the file-filter registry, theme adjustment and RDKit helpers.
// Out-parameters and molecule pointers go to the host as they are; the wrapper neither reads nor
// frees what they point to.
class WrUtilsProxy : public WrObject<QObject>
{
public:
    explicit WrUtilsProxy(QObject* aObject = nullptr);

    // The shared wrapper of the application's descendant named "utilsProxy". Found on the first
    // call from any thread; when there is no such object then, it stays a wrapper of null for good.
    static WrUtilsProxy* instance();

    // Three of the units answers are one byte wide: only the low byte of the host's int is kept.
    qint8 Utils_Units__getUnitFromType(NMRDimType aDimType);
    int Utils_Units__prefDecimalPlaces(Units aUnits);
    qint8 Utils_Units__ptsUnits(Units aUnits);
    qint8 Utils_Units__unitsType(Units aUnits);
    QString Utils_Units__toString(Units aUnits, bool aFlag1, bool aFlag2);

    // The host's folder for aName, unchanged; it is neither created nor checked.
    QString Utils_Main_workPath(const QString& aName) const;

    QVariant Utils_Json_fromFile(QFile* aFile);
    QVariant Utils_Json_fromJson(const QByteArray& aJson, QString* aError);
    bool Utils_Json_toFile(QFile* aFile, const QVariant& aValue);
    QByteArray Utils_File__hash(const QString& aFilePath, int aKind) const;
    bool Utils_Zip__createZipFile(const QString& aZipFilePath, const QVariantMap& aEntries, QString* aError) const;

    void Utils_Main_progressStart(bool aFlag);
    void Utils_Main_progressFinishStage();
    void Utils_Main_progressSetSteps(int aSteps);
    void Utils_Main_progressIncrement();
    bool Utils_Main_progressWasCancelled();

    QString Utils_Basic_expTypeName(TNMRExpMainType aType);
    QString Utils_Basic_peakTypeName(PeakType aType);
    QString Utils_Basic_scopeName(TNMRScope aScope);
    QString Utils_Basic_scopeNameShort(TNMRScope aScope);
    QString TNMRPeaks_peakClassificationName(SignalClassification aClassification);

    // The host's registry wrapper as it hands it out; who frees it is the host's rule.
    WrFileFilters* Utils_Main_fileFilters();

    QColor Utils_Gui__adjustColorForTheme(const QColor& aColor) const;
    QPixmap Utils_Gui__adjustCursorForTheme(const QString& aCursorName) const;
    bool Utils__App__isRunning(const QString& aName) const;

    RDKit::RWMol* Utils_RDKit__standardizeMol(RDKit::RWMol* aMolecule);
    RDKit::RWMol* Utils_RDKit_FromOzmira__convert(const QVariantMap& aMoleculeMap, int aOption) const;
    QVariantMap Utils_RDKit_ToOzmira__convert(const RDKit::RWMol* aMolecule) const;
    QVariantMap Utils_RDKit_ChemicalText_ToOzmiraMolMap(const QString& aText) const;
    QMap<int, QVariant> Utils_RDKit__calculateMolProperties(const RDKit::ROMol* aMolecule,
                                                           const QList<QVariant>& aProperties,
                                                           QMap<int, QString>* aErrors) const;

    QString Utils_String_EOrFNumber(double aValue, int aPrecision) const;
    bool Utils_String__naturalLessThan(const QString& aLeft, const QString& aRight) const;
};
