/*
 * Forwards each utility request from a plug-in to the host's utilities object, one host call per
 * method. Methods with a result go through askHost, which takes the host method's name, the type
 * name of the result, a fallback value and each argument tagged with its type name. Methods with
 * no result go through callHost. The host's enumerations are turned into int before sending, and
 * the wrapped object is the one instance() finds once and keeps. Nothing is computed here: each
 * answer comes back as the host gives it, or as the fallback, apart from the narrowing in three of
 * the units methods.
 */
#include "wrutilsproxy.h"

#include "wrfilefilters.h"

#include <QCoreApplication>

WrUtilsProxy::WrUtilsProxy(QObject* aObject) : WrObject(aObject) {}

WrUtilsProxy* WrUtilsProxy::instance()
{
    // QCoreApplication::instance() must already exist at the first call, because its result is
    // dereferenced without a check. findChild searches every descendant, not only direct children.
    static WrUtilsProxy shared(QCoreApplication::instance()->findChild<QObject*>(QStringLiteral("utilsProxy")));
    return &shared;
}

qint8 WrUtilsProxy::Utils_Units__getUnitFromType(NMRDimType aDimType)
{
    // The host's int goes through static_cast<qint8>, so an answer of 300 comes back as 44 and 200
    // as -56. The fallback 0 stays 0.
    return static_cast<qint8>(askHost<int>("Utils_Units__getUnitFromType", "int", 0, wrArg("int", int(aDimType))));
}

int WrUtilsProxy::Utils_Units__prefDecimalPlaces(Units aUnits)
{
    // Unlike its neighbours, this answer keeps the full int, so any decimal count the host gives
    // comes back unchanged.
    return askHost<int>("Utils_Units__prefDecimalPlaces", "int", 0, wrArg("int", int(aUnits)));
}

qint8 WrUtilsProxy::Utils_Units__ptsUnits(Units aUnits)
{
    return static_cast<qint8>(askHost<int>("Utils_Units__ptsUnits", "int", 0, wrArg("int", int(aUnits))));
}

qint8 WrUtilsProxy::Utils_Units__unitsType(Units aUnits)
{
    return static_cast<qint8>(askHost<int>("Utils_Units__unitsType", "int", 0, wrArg("int", int(aUnits))));
}

QString WrUtilsProxy::Utils_Units__toString(Units aUnits, bool aFlag1, bool aFlag2)
{
    // The two flags follow the units in this order, so the type names sent are int, bool, bool in
    // that sequence.
    return askHost<QString>("Utils_Units__toString", "QString", {}, wrArg("int", int(aUnits)),
                            wrArg("bool", aFlag1), wrArg("bool", aFlag2));
}

QString WrUtilsProxy::Utils_Main_workPath(const QString& aName) const
{
    return askHost<QString>("Utils_Main_workPath", "QString", {}, wrArg("QString", aName));
}

QVariant WrUtilsProxy::Utils_Json_fromFile(QFile* aFile)
{
    return askHost<QVariant>("Utils_Json_fromFile", "QVariant", {}, wrArg("QFile*", aFile));
}

QVariant WrUtilsProxy::Utils_Json_fromJson(const QByteArray& aJson, QString* aError)
{
    // aError is sent as a QString* so the host can write its message into the caller's string. The
    // result is an invalid QVariant when no answer comes.
    return askHost<QVariant>("Utils_Json_fromJson", "QVariant", {}, wrArg("const QByteArray&", aJson),
                             wrArg("QString*", aError));
}

bool WrUtilsProxy::Utils_Json_toFile(QFile* aFile, const QVariant& aValue)
{
    // false comes back both when the host reports a failed write and when the call gets no answer,
    // so the two cannot be told apart here.
    return askHost<bool>("Utils_Json_toFile", "bool", false, wrArg("QFile*", aFile),
                         wrArg("const QVariant&", aValue));
}

QByteArray WrUtilsProxy::Utils_File__hash(const QString& aFilePath, int aKind) const
{
    // aKind is sent as a bare int whose meaning lies with the host. An empty QByteArray is the
    // fallback.
    return askHost<QByteArray>("Utils_File__hash", "QByteArray", {}, wrArg("QString", aFilePath),
                               wrArg("int", aKind));
}

bool WrUtilsProxy::Utils_Zip__createZipFile(const QString& aZipFilePath, const QVariantMap& aEntries,
                                            QString* aError) const
{
    // Same result convention as the JSON writer: false covers a host failure and an unanswered
    // call alike, and any message is left to the host through aError.
    return askHost<bool>("Utils_Zip__createZipFile", "bool", false, wrArg("QString", aZipFilePath),
                         wrArg("QVariantMap", aEntries), wrArg("QString*", aError));
}

void WrUtilsProxy::Utils_Main_progressStart(bool aFlag)
{
    // callHost asks for no answer. The host receives the progress calls in exactly the order a
    // plug-in makes them.
    callHost("Utils_Main_progressStart", wrArg("bool", aFlag));
}

void WrUtilsProxy::Utils_Main_progressFinishStage()
{
    callHost("Utils_Main_progressFinishStage");
}

void WrUtilsProxy::Utils_Main_progressSetSteps(int aSteps)
{
    callHost("Utils_Main_progressSetSteps", wrArg("int", aSteps));
}

void WrUtilsProxy::Utils_Main_progressIncrement()
{
    callHost("Utils_Main_progressIncrement");
}

bool WrUtilsProxy::Utils_Main_progressWasCancelled()
{
    // With the fallback false, a loop that polls this while the host gives no answer keeps running
    // as if it were never cancelled.
    return askHost<bool>("Utils_Main_progressWasCancelled", "bool", false);
}

QString WrUtilsProxy::Utils_Basic_expTypeName(TNMRExpMainType aType)
{
    // Each naming method sends its enumeration as an int and returns the host's text, or an empty
    // string when none comes.
    return askHost<QString>("Utils_Basic_expTypeName", "QString", {}, wrArg("int", int(aType)));
}

QString WrUtilsProxy::Utils_Basic_peakTypeName(PeakType aType)
{
    return askHost<QString>("Utils_Basic_peakTypeName", "QString", {}, wrArg("int", int(aType)));
}

QString WrUtilsProxy::Utils_Basic_scopeName(TNMRScope aScope)
{
    return askHost<QString>("Utils_Basic_scopeName", "QString", {}, wrArg("int", int(aScope)));
}

QString WrUtilsProxy::Utils_Basic_scopeNameShort(TNMRScope aScope)
{
    return askHost<QString>("Utils_Basic_scopeNameShort", "QString", {}, wrArg("int", int(aScope)));
}

QString WrUtilsProxy::TNMRPeaks_peakClassificationName(SignalClassification aClassification)
{
    return askHost<QString>("TNMRPeaks_peakClassificationName", "QString", {}, wrArg("int", int(aClassification)));
}

WrFileFilters* WrUtilsProxy::Utils_Main_fileFilters()
{
    // A null pointer is the fallback, so callers must check it before use.
    return askHost<WrFileFilters*>("Utils_Main_fileFilters", "WrFileFilters*", nullptr);
}

QColor WrUtilsProxy::Utils_Gui__adjustColorForTheme(const QColor& aColor) const
{
    // The fallback {} is a default-constructed QColor, which is invalid, so isValid() tells a
    // missing answer from a real colour.
    return askHost<QColor>("Utils_Gui__adjustColorForTheme", "QColor", {}, wrArg("QColor", aColor));
}

QPixmap WrUtilsProxy::Utils_Gui__adjustCursorForTheme(const QString& aCursorName) const
{
    // The host offers the themed cursor as a string overload of its colour method: that name is
    // the contract between the two. A host without the overload yields a null pixmap.
    return askHost<QPixmap>("Utils_Gui__adjustColorForTheme", "QPixmap", {}, wrArg("QString", aCursorName));
}

bool WrUtilsProxy::Utils__App__isRunning(const QString& aName) const
{
    return askHost<bool>("Utils__App__isRunning", "bool", false, wrArg("QString", aName));
}

RDKit::RWMol* WrUtilsProxy::Utils_RDKit__standardizeMol(RDKit::RWMol* aMolecule)
{
    // The molecule goes to the host under the opaque RDKit::RWMol* type declared in the header.
    // The fallback is null.
    return askHost<RDKit::RWMol*>("Utils_RDKit__standardizeMol", "RDKit::RWMol*", nullptr,
                                  wrArg("RDKit::RWMol*", aMolecule));
}

RDKit::RWMol* WrUtilsProxy::Utils_RDKit_FromOzmira__convert(const QVariantMap& aMoleculeMap, int aOption) const
{
    // The option is tagged "const int", not "int" as elsewhere; the type name is sent exactly as
    // spelt.
    return askHost<RDKit::RWMol*>("Utils_RDKit_FromOzmira__convert", "RDKit::RWMol*", nullptr,
                                  wrArg("QVariantMap", aMoleculeMap), wrArg("const int", aOption));
}

QVariantMap WrUtilsProxy::Utils_RDKit_ToOzmira__convert(const RDKit::RWMol* aMolecule) const
{
    // Tagged "const RDKit::RWMol*", the const pointer type that has its own meta-type declaration
    // in the header.
    return askHost<QVariantMap>("Utils_RDKit_ToOzmira__convert", "QVariantMap", {},
                                wrArg("const RDKit::RWMol*", aMolecule));
}

QVariantMap WrUtilsProxy::Utils_RDKit_ChemicalText_ToOzmiraMolMap(const QString& aText) const
{
    return askHost<QVariantMap>("Utils_RDKit_ChemicalText_ToOzmiraMolMap", "QVariantMap", {},
                                wrArg("QString", aText));
}

QMap<int, QVariant> WrUtilsProxy::Utils_RDKit__calculateMolProperties(const RDKit::ROMol* aMolecule,
                                                                      const QList<QVariant>& aProperties,
                                                                      QMap<int, QString>* aErrors) const
{
    // No type names are written for this call: each value goes under the name Qt gives its
    // meta-type, so the host's method is matched by the types themselves.
    return askHost<QMap<int, QVariant>>("Utils_RDKit__calculateMolProperties",
                                        QMetaType::fromType<QMap<int, QVariant>>().name(), {},
                                        wrArg(QMetaType::fromType<const RDKit::ROMol*>().name(), aMolecule),
                                        wrArg(QMetaType::fromType<QList<QVariant>>().name(), aProperties),
                                        wrArg(QMetaType::fromType<QMap<int, QString>*>().name(), aErrors));
}

QString WrUtilsProxy::Utils_String_EOrFNumber(double aValue, int aPrecision) const
{
    // The double value goes first, followed by the precision as an int.
    return askHost<QString>("Utils_String_EOrFNumber", "QString", {}, wrArg("double", aValue),
                            wrArg("int", aPrecision));
}

bool WrUtilsProxy::Utils_String__naturalLessThan(const QString& aLeft, const QString& aRight) const
{
    // With the fallback false, an unanswered call reports every pair as not less, so a sort using
    // this as its comparator sees all strings as equal.
    return askHost<bool>("Utils_String__naturalLessThan", "bool", false, wrArg("QString", aLeft),
                         wrArg("QString", aRight));
}
