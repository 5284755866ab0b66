#pragma once

#include "hostcalllog.h"
#include "wrfilefilters.h"
#include "wrnmrdatatables.h"
#include "wrutilsproxy.h"

#include <QColor>
#include <QFile>
#include <QGraphicsWidget>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QStringList>
#include <QUuid>
#include <QVariantMap>

#include <memory>

// Stand-ins for the host's service objects. Each offers the invokable methods that the plug-in
// framework's service wrappers call, with the argument and result types those calls name,
// records every call it receives and answers a fixed value that tests can recognise.

// The file-filter registry, handed out by the utilities object.
class THostFileFilters : public QObject
{
    Q_OBJECT

public:
    explicit THostFileFilters(QObject* aParent = nullptr);

    Q_INVOKABLE void addPluginFilter(QObject* aFilter);
    Q_INVOKABLE QSet<QString> getOpenableFiles(const QString& aPath);
    Q_INVOKABLE QVariant readSpecInfo(const QString& aFilePath);
    // Reads nothing; the single null item shows that the list arrives as the host gave it.
    Q_INVOKABLE QList<QGraphicsWidget*> readFile(const QString& aFilePath);

    THostCallLog callLog;
};

// The utilities object, "utilsProxy" under the application object.
class THostUtilsProxy : public QObject
{
    Q_OBJECT

public:
    explicit THostUtilsProxy(QObject* aParent = nullptr);
    ~THostUtilsProxy() override;

    Q_INVOKABLE int Utils_Units__getUnitFromType(int aDimType);
    Q_INVOKABLE int Utils_Units__prefDecimalPlaces(int aUnits);
    Q_INVOKABLE int Utils_Units__ptsUnits(int aUnits);
    Q_INVOKABLE int Utils_Units__unitsType(int aUnits);
    Q_INVOKABLE QString Utils_Units__toString(int aUnits, bool aFlag1, bool aFlag2);
    // The plug-in's folder under the application's data location; it is not created here.
    Q_INVOKABLE QString Utils_Main_workPath(const QString& aName);
    Q_INVOKABLE QVariant Utils_Json_fromFile(QFile* aFile);
    Q_INVOKABLE QVariant Utils_Json_fromJson(const QByteArray& aJson, QString* aError);
    Q_INVOKABLE bool Utils_Json_toFile(QFile* aFile, const QVariant& aValue);
    Q_INVOKABLE QByteArray Utils_File__hash(const QString& aFilePath, int aKind);
    Q_INVOKABLE bool Utils_Zip__createZipFile(const QString& aZipFilePath, const QVariantMap& aEntries,
                                              QString* aError);
    Q_INVOKABLE void Utils_Main_progressStart(bool aFlag);
    Q_INVOKABLE void Utils_Main_progressFinishStage();
    Q_INVOKABLE void Utils_Main_progressSetSteps(int aSteps);
    Q_INVOKABLE void Utils_Main_progressIncrement();
    Q_INVOKABLE bool Utils_Main_progressWasCancelled();
    Q_INVOKABLE QString Utils_Basic_expTypeName(int aType);
    Q_INVOKABLE QString Utils_Basic_peakTypeName(int aType);
    Q_INVOKABLE QString Utils_Basic_scopeName(int aScope);
    Q_INVOKABLE QString Utils_Basic_scopeNameShort(int aScope);
    Q_INVOKABLE QString TNMRPeaks_peakClassificationName(int aClassification);
    Q_INVOKABLE WrFileFilters* Utils_Main_fileFilters();
    Q_INVOKABLE QColor Utils_Gui__adjustColorForTheme(const QColor& aColor);
    // The themed cursor, offered as a string overload of the colour method.
    Q_INVOKABLE QPixmap Utils_Gui__adjustColorForTheme(const QString& aCursorName);
    Q_INVOKABLE bool Utils__App__isRunning(const QString& aName);
    // Answers the molecule it was given, as a host that standardises in place would.
    Q_INVOKABLE RDKit::RWMol* Utils_RDKit__standardizeMol(RDKit::RWMol* aMolecule);
    // Answers convertedMolecule, which stays this object's.
    Q_INVOKABLE RDKit::RWMol* Utils_RDKit_FromOzmira__convert(const QVariantMap& aMoleculeMap, const int aOption);
    Q_INVOKABLE QVariantMap Utils_RDKit_ToOzmira__convert(const RDKit::RWMol* aMolecule);
    Q_INVOKABLE QVariantMap Utils_RDKit_ChemicalText_ToOzmiraMolMap(const QString& aText);
    Q_INVOKABLE QMap<int, QVariant> Utils_RDKit__calculateMolProperties(const RDKit::ROMol* aMolecule,
                                                                       const QList<QVariant>& aProperties,
                                                                       QMap<int, QString>* aErrors);
    Q_INVOKABLE QString Utils_String_EOrFNumber(double aValue, int aPrecision);
    Q_INVOKABLE bool Utils_String__naturalLessThan(const QString& aLeft, const QString& aRight);

    THostCallLog callLog;
    // The registry that Utils_Main_fileFilters hands out; its object is a child of this one.
    WrFileFilters fileFilters;
    std::unique_ptr<RDKit::RWMol> convertedMolecule;
};

// The data engine, "dataEngine" under the application object.
class THostDataEngine : public QObject
{
    Q_OBJECT

public:
    explicit THostDataEngine(QObject* aParent = nullptr);

    Q_INVOKABLE QVariantMap getDataMap(const QUuid& aId);
    Q_INVOKABLE void setDataMap(const QVariantMap& aDataMap);
    Q_INVOKABLE QString getAssignedAtomsString(const QUuid& aId);
    Q_INVOKABLE QObject* getSharedDataObject(const QUuid& aId);

    THostCallLog callLog;
    // What getSharedDataObject answers; a child of this object.
    QObject* sharedDataObject;
};

// The nuclide and reference tables, held by the application property "nmrDataTables".
class THostNMRDataTables : public QObject
{
    Q_OBJECT

public:
    explicit THostNMRDataTables(QObject* aParent = nullptr);

    Q_INVOKABLE QStringList referenceCompounds(const QString& aNuclide);
    Q_INVOKABLE double naturalAbundance(const QString& aNuclide);
    Q_INVOKABLE double magneticMoment(const QString& aNuclide);
    Q_INVOKABLE double magnetogyricRatio(const QString& aNuclide);
    Q_INVOKABLE TVectorD frequencyRatios(const QString& aNuclide);
    Q_INVOKABLE double relativeReceptivityDp(const QString& aNuclide);
    Q_INVOKABLE double relativeReceptivityDc(const QString& aNuclide);
    Q_INVOKABLE double quadrupoleMoment(const QString& aNuclide);
    Q_INVOKABLE double linewidthFactor(const QString& aNuclide);
    Q_INVOKABLE double resonanceFrequency(const QString& aNuclide, double aFrequency);
    Q_INVOKABLE double protonFrequency(const QString& aNuclide, double aFrequency);
    Q_INVOKABLE QString spin(const QString& aNuclide);
    Q_INVOKABLE QVariantMap nuclideMap(const QString& aNuclide);

    THostCallLog callLog;
};

// The NMR entry calculator, "nmrEntryProxy" under the application object.
class THostNMREntryProxy : public QObject
{
    Q_OBJECT

public:
    explicit THostNMREntryProxy(QObject* aParent = nullptr);

    Q_INVOKABLE double peaksIntensityHz(const QVariantMap& aEntry, const QUuid& aId);
    Q_INVOKABLE double peaksIntensityHz_err(const QVariantMap& aEntry, const QUuid& aId);
    Q_INVOKABLE double valueHz(const QVariantMap& aEntry, const QUuid& aId);
    Q_INVOKABLE double errorHz(const QVariantMap& aEntry, const QUuid& aId);
    Q_INVOKABLE bool errorIsValid(const QVariantMap& aEntry);
    Q_INVOKABLE double convertUnitsForEntry(const QUuid& aId, double aValue, int aOption1, int aOption2,
                                            int aOption3, bool aFlag);
    Q_INVOKABLE double calculateSNR(const QUuid& aId, double aLimit1, double aLimit2, double aLimit3,
                                    double aLimit4, int aOption);
    Q_INVOKABLE int np(const QUuid& aId, int aOption);

    THostCallLog callLog;
};

// The solvent table, held by the application property "nmrSolventData".
class THostNMRSolventData : public QObject
{
    Q_OBJECT

public:
    explicit THostNMRSolventData(QObject* aParent = nullptr);

    Q_INVOKABLE QStringList solventAliases(const QString& aSolvent);

    THostCallLog callLog;
};

// Creates the service objects as children of the application object: the named ones
// ("utilsProxy", "dataEngine", "nmrEntryProxy") and the two held by the application properties
// "nmrDataTables" and "nmrSolventData".
void installHostServices(QObject* aApplication);
