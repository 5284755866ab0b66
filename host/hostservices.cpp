#include "hostservices.h"

#include <GraphMol/RWMol.h>

#include <QStandardPaths>

THostFileFilters::THostFileFilters(QObject* aParent) : QObject(aParent)
{
    setObjectName(QStringLiteral("fileFilters"));
}

void THostFileFilters::addPluginFilter(QObject* aFilter)
{
    // Only the pointer value goes into the log. The filter is neither stored nor reparented, so
    // its lifetime stays with the caller.
    callLog.record(__func__, {QVariant::fromValue(aFilter)});
}

QSet<QString> THostFileFilters::getOpenableFiles(const QString& aPath)
{
    callLog.record(__func__, {aPath});
    // The path is ignored, so every call answers the same one-name set.
    return {QStringLiteral("spectrum.jdx")};
}

QVariant THostFileFilters::readSpecInfo(const QString& aFilePath)
{
    callLog.record(__func__, {aFilePath});
    return QStringLiteral("spec info");
}

QList<QGraphicsWidget*> THostFileFilters::readFile(const QString& aFilePath)
{
    callLog.record(__func__, {aFilePath});
    return {nullptr};
}

// Members are built in declaration order. The THostFileFilters is created with this proxy as its
// parent, so Qt deletes it together with the proxy. The molecule that convert answers is owned by
// the unique_ptr.
THostUtilsProxy::THostUtilsProxy(QObject* aParent)
    : QObject(aParent),
      fileFilters(new THostFileFilters(this)),
      convertedMolecule(std::make_unique<RDKit::RWMol>())
{
    setObjectName(QStringLiteral("utilsProxy"));
}

// The destructor is defined here, where GraphMol/RWMol.h makes RDKit::RWMol a complete type. The
// unique_ptr's deleter needs that complete type to compile.
THostUtilsProxy::~THostUtilsProxy() = default;

int THostUtilsProxy::Utils_Units__getUnitFromType(int aDimType)
{
    // The four units methods answer 3, 4, 5 and 6 in turn. A test can therefore tell which host
    // method a wrapper reached, whatever argument it passed.
    callLog.record(__func__, {aDimType});
    return 3;
}

int THostUtilsProxy::Utils_Units__prefDecimalPlaces(int aUnits)
{
    callLog.record(__func__, {aUnits});
    return 4;
}

int THostUtilsProxy::Utils_Units__ptsUnits(int aUnits)
{
    callLog.record(__func__, {aUnits});
    return 5;
}

int THostUtilsProxy::Utils_Units__unitsType(int aUnits)
{
    callLog.record(__func__, {aUnits});
    return 6;
}

QString THostUtilsProxy::Utils_Units__toString(int aUnits, bool aFlag1, bool aFlag2)
{
    callLog.record(__func__, {aUnits, aFlag1, aFlag2});
    return QStringLiteral("ppm");
}

QString THostUtilsProxy::Utils_Main_workPath(const QString& aName)
{
    callLog.record(__func__, {aName});
    // For aName "peaks" this gives the writable AppDataLocation followed by "/plugins/peaks".
    // Nothing is checked on disk.
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/plugins/") + aName;
}

QVariant THostUtilsProxy::Utils_Json_fromFile(QFile* aFile)
{
    callLog.record(__func__, {QVariant::fromValue(aFile)});
    return QVariantMap{{QStringLiteral("from"), QStringLiteral("file")}};
}

QVariant THostUtilsProxy::Utils_Json_fromJson(const QByteArray& aJson, QString* aError)
{
    // aError is logged only as a pointer and is never written, so the caller's string keeps
    // whatever it held before.
    callLog.record(__func__, {aJson, QVariant::fromValue(aError)});
    return QVariantMap{{QStringLiteral("from"), QStringLiteral("json")}};
}

bool THostUtilsProxy::Utils_Json_toFile(QFile* aFile, const QVariant& aValue)
{
    callLog.record(__func__, {QVariant::fromValue(aFile), aValue});
    return true;
}

QByteArray THostUtilsProxy::Utils_File__hash(const QString& aFilePath, int aKind)
{
    callLog.record(__func__, {aFilePath, aKind});
    return QByteArrayLiteral("hash");
}

bool THostUtilsProxy::Utils_Zip__createZipFile(const QString& aZipFilePath, const QVariantMap& aEntries,
                                               QString* aError)
{
    // No archive is written, yet the call reports success; aError is left as it was.
    callLog.record(__func__, {aZipFilePath, aEntries, QVariant::fromValue(aError)});
    return true;
}

void THostUtilsProxy::Utils_Main_progressStart(bool aFlag)
{
    callLog.record(__func__, {aFlag});
}

void THostUtilsProxy::Utils_Main_progressFinishStage()
{
    callLog.record(__func__);
}

void THostUtilsProxy::Utils_Main_progressSetSteps(int aSteps)
{
    callLog.record(__func__, {aSteps});
}

void THostUtilsProxy::Utils_Main_progressIncrement()
{
    callLog.record(__func__);
}

bool THostUtilsProxy::Utils_Main_progressWasCancelled()
{
    callLog.record(__func__);
    // Always answering true means any caller that checks for cancellation sees one on its first
    // check.
    return true;
}

QString THostUtilsProxy::Utils_Basic_expTypeName(int aType)
{
    callLog.record(__func__, {aType});
    return QStringLiteral("1D");
}

QString THostUtilsProxy::Utils_Basic_peakTypeName(int aType)
{
    callLog.record(__func__, {aType});
    return QStringLiteral("Peak");
}

QString THostUtilsProxy::Utils_Basic_scopeName(int aScope)
{
    callLog.record(__func__, {aScope});
    return QStringLiteral("Spectrum");
}

QString THostUtilsProxy::Utils_Basic_scopeNameShort(int aScope)
{
    callLog.record(__func__, {aScope});
    return QStringLiteral("Spec");
}

QString THostUtilsProxy::TNMRPeaks_peakClassificationName(int aClassification)
{
    callLog.record(__func__, {aClassification});
    return QStringLiteral("Compound");
}

WrFileFilters* THostUtilsProxy::Utils_Main_fileFilters()
{
    callLog.record(__func__);
    // This is the address of a member, so the pointer stays valid only while this proxy exists.
    return &fileFilters;
}

QColor THostUtilsProxy::Utils_Gui__adjustColorForTheme(const QColor& aColor)
{
    callLog.record(__func__, {QVariant::fromValue(aColor)});
    // The input colour is ignored; the answer is the same colour every time.
    return QColor(0x12, 0x34, 0x56);
}

QPixmap THostUtilsProxy::Utils_Gui__adjustColorForTheme(const QString& aCursorName)
{
    // __func__ gives this overload the same log name as the colour overload. Entries from the two
    // are told apart only by the type of the recorded argument, a QColor or a string.
    callLog.record(__func__, {aCursorName});
    // A QPixmap can only be created once a QGuiApplication exists, so this overload must run in a
    // GUI application.
    QPixmap cursor(24, 24);
    cursor.fill(Qt::white);
    return cursor;
}

bool THostUtilsProxy::Utils__App__isRunning(const QString& aName)
{
    callLog.record(__func__, {aName});
    return true;
}

RDKit::RWMol* THostUtilsProxy::Utils_RDKit__standardizeMol(RDKit::RWMol* aMolecule)
{
    callLog.record(__func__, {QVariant::fromValue(aMolecule)});
    // The pointer comes back unchanged and nothing is copied, so ownership stays with the caller.
    return aMolecule;
}

RDKit::RWMol* THostUtilsProxy::Utils_RDKit_FromOzmira__convert(const QVariantMap& aMoleculeMap, const int aOption)
{
    callLog.record(__func__, {aMoleculeMap, aOption});
    // The map and option are ignored. Every call answers the same molecule, which the unique_ptr
    // still owns, so callers must not delete it.
    return convertedMolecule.get();
}

QVariantMap THostUtilsProxy::Utils_RDKit_ToOzmira__convert(const RDKit::RWMol* aMolecule)
{
    callLog.record(__func__, {QVariant::fromValue(aMolecule)});
    return {{QStringLiteral("from"), QStringLiteral("molecule")}};
}

QVariantMap THostUtilsProxy::Utils_RDKit_ChemicalText_ToOzmiraMolMap(const QString& aText)
{
    callLog.record(__func__, {aText});
    return {{QStringLiteral("from"), QStringLiteral("text")}};
}

QMap<int, QVariant> THostUtilsProxy::Utils_RDKit__calculateMolProperties(const RDKit::ROMol* aMolecule,
                                                                         const QList<QVariant>& aProperties,
                                                                         QMap<int, QString>* aErrors)
{
    // The molecule and errors pointers are logged as pointer values only. The error map is never
    // written.
    callLog.record(__func__, {QVariant::fromValue(aMolecule), aProperties, QVariant::fromValue(aErrors)});
    return {{1, QStringLiteral("property")}};
}

QString THostUtilsProxy::Utils_String_EOrFNumber(double aValue, int aPrecision)
{
    callLog.record(__func__, {aValue, aPrecision});
    // The answer is the same string whatever the value and precision.
    return QStringLiteral("1.5e+03");
}

bool THostUtilsProxy::Utils_String__naturalLessThan(const QString& aLeft, const QString& aRight)
{
    callLog.record(__func__, {aLeft, aRight});
    // Answering true for every pair, including a pair in reversed order, means this is not a
    // consistent ordering if used to sort.
    return true;
}

// The shared data object is a child of the engine, so Qt deletes it with the engine.
THostDataEngine::THostDataEngine(QObject* aParent) : QObject(aParent), sharedDataObject(new QObject(this))
{
    setObjectName(QStringLiteral("dataEngine"));
}

QVariantMap THostDataEngine::getDataMap(const QUuid& aId)
{
    callLog.record(__func__, {aId});
    return {{QStringLiteral("kind"), QStringLiteral("spectrum")}};
}

void THostDataEngine::setDataMap(const QVariantMap& aDataMap)
{
    callLog.record(__func__, {aDataMap});
}

QString THostDataEngine::getAssignedAtomsString(const QUuid& aId)
{
    callLog.record(__func__, {aId});
    return QStringLiteral("C1, C2");
}

QObject* THostDataEngine::getSharedDataObject(const QUuid& aId)
{
    callLog.record(__func__, {aId});
    // Any id, including a null QUuid, answers the same object.
    return sharedDataObject;
}

THostNMRDataTables::THostNMRDataTables(QObject* aParent) : QObject(aParent)
{
    setObjectName(QStringLiteral("nmrDataTables"));
}

QStringList THostNMRDataTables::referenceCompounds(const QString& aNuclide)
{
    callLog.record(__func__, {aNuclide});
    return {QStringLiteral("TMS")};
}

double THostNMRDataTables::naturalAbundance(const QString& aNuclide)
{
    callLog.record(__func__, {aNuclide});
    return 99.9885;
}

double THostNMRDataTables::magneticMoment(const QString& aNuclide)
{
    callLog.record(__func__, {aNuclide});
    return 4.8374;
}

double THostNMRDataTables::magnetogyricRatio(const QString& aNuclide)
{
    callLog.record(__func__, {aNuclide});
    return 26.7522;
}

TVectorD THostNMRDataTables::frequencyRatios(const QString& aNuclide)
{
    callLog.record(__func__, {aNuclide});
    // This is a two-entry vector for every nuclide.
    return {100.0, 25.145};
}

double THostNMRDataTables::relativeReceptivityDp(const QString& aNuclide)
{
    callLog.record(__func__, {aNuclide});
    return 1.5;
}

double THostNMRDataTables::relativeReceptivityDc(const QString& aNuclide)
{
    callLog.record(__func__, {aNuclide});
    return 5870.0;
}

double THostNMRDataTables::quadrupoleMoment(const QString& aNuclide)
{
    callLog.record(__func__, {aNuclide});
    return 0.25;
}

double THostNMRDataTables::linewidthFactor(const QString& aNuclide)
{
    callLog.record(__func__, {aNuclide});
    return 2.5;
}

double THostNMRDataTables::resonanceFrequency(const QString& aNuclide, double aFrequency)
{
    callLog.record(__func__, {aNuclide, aFrequency});
    return 100.6;
}

double THostNMRDataTables::protonFrequency(const QString& aNuclide, double aFrequency)
{
    callLog.record(__func__, {aNuclide, aFrequency});
    return 400.13;
}

QString THostNMRDataTables::spin(const QString& aNuclide)
{
    callLog.record(__func__, {aNuclide});
    return QStringLiteral("1/2");
}

QVariantMap THostNMRDataTables::nuclideMap(const QString& aNuclide)
{
    callLog.record(__func__, {aNuclide});
    return {{QStringLiteral("spin"), QStringLiteral("1/2")}};
}

THostNMREntryProxy::THostNMREntryProxy(QObject* aParent) : QObject(aParent)
{
    setObjectName(QStringLiteral("nmrEntryProxy"));
}

double THostNMREntryProxy::peaksIntensityHz(const QVariantMap& aEntry, const QUuid& aId)
{
    callLog.record(__func__, {aEntry, aId});
    // Each entry method ignores its entry map and id and answers a constant of its own (1.5, 0.25,
    // 7.5, 0.5).
    return 1.5;
}

double THostNMREntryProxy::peaksIntensityHz_err(const QVariantMap& aEntry, const QUuid& aId)
{
    callLog.record(__func__, {aEntry, aId});
    return 0.25;
}

double THostNMREntryProxy::valueHz(const QVariantMap& aEntry, const QUuid& aId)
{
    callLog.record(__func__, {aEntry, aId});
    return 7.5;
}

double THostNMREntryProxy::errorHz(const QVariantMap& aEntry, const QUuid& aId)
{
    callLog.record(__func__, {aEntry, aId});
    return 0.5;
}

bool THostNMREntryProxy::errorIsValid(const QVariantMap& aEntry)
{
    callLog.record(__func__, {aEntry});
    return true;
}

double THostNMREntryProxy::convertUnitsForEntry(const QUuid& aId, double aValue, int aOption1, int aOption2,
                                                int aOption3, bool aFlag)
{
    callLog.record(__func__, {aId, aValue, aOption1, aOption2, aOption3, aFlag});
    return 2.5;
}

double THostNMREntryProxy::calculateSNR(const QUuid& aId, double aLimit1, double aLimit2, double aLimit3,
                                        double aLimit4, int aOption)
{
    callLog.record(__func__, {aId, aLimit1, aLimit2, aLimit3, aLimit4, aOption});
    // All four limits and the option are logged but do not change the answer.
    return 40.0;
}

int THostNMREntryProxy::np(const QUuid& aId, int aOption)
{
    callLog.record(__func__, {aId, aOption});
    return 2048;
}

THostNMRSolventData::THostNMRSolventData(QObject* aParent) : QObject(aParent)
{
    setObjectName(QStringLiteral("nmrSolventData"));
}

QStringList THostNMRSolventData::solventAliases(const QString& aSolvent)
{
    callLog.record(__func__, {aSolvent});
    return {QStringLiteral("CDCl3"), QStringLiteral("chloroform-d")};
}

void installHostServices(QObject* aApplication)
{
    // Each object is parented to aApplication and so is deleted with it. The three unnamed results
    // are reached later by their object names.
    new THostUtilsProxy(aApplication);
    new THostDataEngine(aApplication);
    new THostNMREntryProxy(aApplication);
    // The two tables are stored as dynamic properties wrapping a QObject pointer. A reader takes
    // them back with qvariant_cast to QObject pointer and then a qobject_cast to the concrete
    // type.
    aApplication->setProperty("nmrDataTables", QVariant::fromValue<QObject*>(new THostNMRDataTables(aApplication)));
    aApplication->setProperty("nmrSolventData", QVariant::fromValue<QObject*>(new THostNMRSolventData(aApplication)));
}
