/*
 * Wraps one host canvas item so that a plug-in can drive it without the host's item class. Nearly
 * every method forwards to the host method named in its body through callHost, askHost or
 * hostProperty, and wrArg pairs each argument with its type name written as text. askHost takes
 * the method name, the result type's name and a default value, then the arguments. Only the
 * custom-data lookups do work here: they filter the host's full list by type and fall back to the
 * older multiplets key. Objects that the host returns, such as new tables, come back in new
 * wrappers.
 */
#include "wrbasegraphicsitem.h"

#include <QGraphicsWidget>

namespace {

// Multiplets were stored under the key "MultipletsDetailsData" before they carried a data type
// identifier; such entries still stand for the multiplets type when no entry names it.
const QUuid cMultipletsDataTypeId("{23ff9615-fd08-4a8f-bb31-d68f6b51e26d}");

} // namespace

WrBaseGraphicsItem::WrBaseGraphicsItem(QGraphicsWidget* aObject) : WrObject<QGraphicsWidget>(aObject) {}

void WrBaseGraphicsItem::setCustomData(const QMap<QString, QVariant>& aData)
{
    callHost("setCustomData", wrArg("const QVariantMap&", aData));
}

QList<QVariant> WrBaseGraphicsItem::getCustomDataList() const
{
    // Every custom-data entry of the item, each read below as a map; an empty list is the default
    // given to askHost.
    return askHost<QVariantList>("getCustomData", "QVariantList", {});
}

QList<QVariant> WrBaseGraphicsItem::getCustomDataList(const QUuid& aTypeId) const
{
    // The host is asked once, and both passes below read this same list, so their results keep the
    // host's order.
    const QVariantList entries = getCustomDataList();
    QVariantList result;
    for (const QVariant& entry : entries) {
        // An entry that is not a map, or that has no "DataTypeID" convertible to a UUID, gives a
        // null QUuid and so matches only a null aTypeId.
        if (entry.toMap().value("DataTypeID").toUuid() == aTypeId)
            result.append(entry);
    }
    // The fallback runs only when nothing matched and aTypeId is the multiplets type. For example,
    // one entry carrying the multiplets identifier returns at once, even if other entries hold
    // only "MultipletsDetailsData"; with no such entry, all of those are returned instead. For any
    // other type an empty result returns here.
    if (!result.isEmpty() || aTypeId != cMultipletsDataTypeId)
        return result;
    for (const QVariant& entry : entries) {
        // The presence of the key alone decides; its value is not looked at.
        if (entry.toMap().contains("MultipletsDetailsData"))
            result.append(entry);
    }
    return result;
}

QMap<QString, QVariant> WrBaseGraphicsItem::getFirstCustomData(const QUuid& aTypeId) const
{
    const QVariantList entries = getCustomDataList(aTypeId);
    // This goes through the by-type lookup, so the multiplets fallback applies here too; with no
    // match the result is an empty map.
    return entries.isEmpty() ? QVariantMap() : entries.first().toMap();
}

void WrBaseGraphicsItem::makeActive(bool aActive)
{
    callHost("makeActive", wrArg("const bool&", aActive));
}

void WrBaseGraphicsItem::delCustomData(const QUuid& aTypeId)
{
    callHost("delCustomData", wrArg("const QUuid&", aTypeId));
}

void WrBaseGraphicsItem::delCustomDataId(const QUuid& aId)
{
    callHost("delCustomDataId", wrArg("const QUuid&", aId));
}

void WrBaseGraphicsItem::linkObject(QObject* aObject)
{
    callHost("linkObject", wrArg("QObject*", aObject));
}

void WrBaseGraphicsItem::delinkObject(QObject* aObject)
{
    callHost("delinkObject", wrArg("QObject*", aObject));
}

QSet<QUuid> WrBaseGraphicsItem::links()
{
    return askHost<QSet<QUuid>>("links", "QSet<QUuid>", {});
}

void WrBaseGraphicsItem::sendMessage(MessageType aType, const QVariant& aMessage)
{
    // The enum reaches the host as its int value, so the plug-in needs none of its enumerators.
    callHost("sendMessage", wrArg("int", static_cast<int>(aType)), wrArg("QVariant", aMessage));
}

QSet<QUuid> WrBaseGraphicsItem::getSharedDataIds() const
{
    return askHost<QSet<QUuid>>("getSharedDataIds", "QSet<QUuid>", {});
}

QString WrBaseGraphicsItem::originalFileName() const
{
    // This is read as a property of the item, not through a method call.
    return hostProperty<QString>("originalFileName");
}

void WrBaseGraphicsItem::autoIntegrals()
{
    // autoIntegrals and autoMultiplets share one host method, and the int picks which: 1 for
    // integrals, 0 for multiplets. clearIntegrals and clearMultiplets use the same values.
    callHost("autoIntegralsOrMultiplets", wrArg("int", 1));
}

void WrBaseGraphicsItem::autoMultiplets()
{
    callHost("autoIntegralsOrMultiplets", wrArg("int", 0));
}

void WrBaseGraphicsItem::autoPeaks(bool aReplace)
{
    // Both autoPeaks overloads name one host method; the number and types of the arguments choose
    // between the host's overloads.
    callHost("autoPeaks", wrArg("bool", aReplace));
}

void WrBaseGraphicsItem::autoPeaks(const QMap<QString, QVariant>& aOptions, bool aReplace)
{
    callHost("autoPeaks", wrArg("QVariantMap", aOptions), wrArg("bool", aReplace));
}

void WrBaseGraphicsItem::autoBins()
{
    callHost("autoBins");
}

void WrBaseGraphicsItem::clearIntegrals()
{
    callHost("clearIntegralsOrMultiplets", wrArg("int", 1));
}

void WrBaseGraphicsItem::clearMultiplets()
{
    callHost("clearIntegralsOrMultiplets", wrArg("int", 0));
}

void WrBaseGraphicsItem::clearPeaks()
{
    callHost("clearPeaks");
}

void WrBaseGraphicsItem::clearBins()
{
    callHost("clearBins");
}

void WrBaseGraphicsItem::clearAnalysis()
{
    callHost("clearAnalysis");
}

QUuid WrBaseGraphicsItem::addMultipletOrIntegral(int aCurve, int aFrom, int aTo, int aKind)
{
    // aKind and the range go through unchanged; a null QUuid is the default.
    return askHost<QUuid>("addMultipletOrIntegral", "QUuid", {}, wrArg("int", aCurve), wrArg("int", aFrom),
                          wrArg("int", aTo), wrArg("int", aKind));
}

QList<QUuid> WrBaseGraphicsItem::addPeaks1D(const QList<int>& aPoints)
{
    // The type names say QVector, which in Qt 6 is the same type as QList, so the lists pass
    // without conversion.
    return askHost<QList<QUuid>>("addPeaks1D", "QVector<QUuid>", {}, wrArg("QVector<int>", aPoints));
}

void WrBaseGraphicsItem::changePeaksClass(const QList<QUuid>& aPeakIds, int aClass, const QString& aName)
{
    callHost("changePeaksClass", wrArg("QVector<QUuid>", aPeakIds), wrArg("int", aClass), wrArg("QString", aName));
}

void WrBaseGraphicsItem::changeIntegralsClass(const QList<QUuid>& aIntegralIds, int aClass)
{
    callHost("changeIntegralsClass", wrArg("QVector<QUuid>", aIntegralIds), wrArg("int", aClass));
}

void WrBaseGraphicsItem::delMultipletOrIntegral(const QUuid& aId, int aKind)
{
    callHost("delMultipletOrIntegral", wrArg("QUuid", aId), wrArg("int", aKind));
}

WrBaseGraphicsItem WrBaseGraphicsItem::addParamsTable()
{
    // The new table comes back wrapped; with askHost's null default, the wrapper holds null.
    return WrBaseGraphicsItem(askHost<QGraphicsWidget*>("addParamsTable", "QGraphicsWidget*", nullptr));
}

WrBaseGraphicsItem WrBaseGraphicsItem::addPeaksTable()
{
    return WrBaseGraphicsItem(askHost<QGraphicsWidget*>("addPeaksTable", "QGraphicsWidget*", nullptr));
}

WrBaseGraphicsItem WrBaseGraphicsItem::addIntegralsTable()
{
    return WrBaseGraphicsItem(askHost<QGraphicsWidget*>("addIntegralsTable", "QGraphicsWidget*", nullptr));
}

WrBaseGraphicsItem WrBaseGraphicsItem::addMultipletReport(int aKind)
{
    return WrBaseGraphicsItem(
        askHost<QGraphicsWidget*>("addMultipletReport", "QGraphicsWidget*", nullptr, wrArg("int", aKind)));
}

WrNMRData WrBaseGraphicsItem::nmrData() const
{
    // NMR data is fetched by a method call and wrapped as a plain QObject, while nmrPlot below is
    // read as a property.
    return WrNMRData(askHost<QObject*>("getNMRData", "QObject*", nullptr));
}

WrNMRPlot WrBaseGraphicsItem::nmrPlot() const
{
    return WrNMRPlot(hostProperty<QGraphicsWidget*>("nmrPlot"));
}

void WrBaseGraphicsItem::updatePlot()
{
    callHost("updatePlot");
}

void WrBaseGraphicsItem::setHighlightedLabel(QList<QUuid> aIds, bool aHighlighted)
{
    callHost("setHighlightedLabel", wrArg("QList<QUuid>", aIds), wrArg("bool", aHighlighted));
}

void WrBaseGraphicsItem::applyProcessing(const QMap<QString, QVariant>& aProcessing)
{
    callHost("applyProcessing", wrArg("QVariantMap", aProcessing));
}

QUuid WrBaseGraphicsItem::addSpectrum(const QString& aFilePath, bool aAsNew)
{
    // The host method is addSpectrumFromFile; aAsNew is passed as given, and a null QUuid is the
    // default.
    return askHost<QUuid>("addSpectrumFromFile", "QUuid", {}, wrArg("const QString&", aFilePath),
                          wrArg("const bool", aAsNew));
}

void WrBaseGraphicsItem::deleteSpectrum(const QUuid& aSpectrumId, bool aUpdate)
{
    callHost("deleteSpectrum", wrArg("const QUuid&", aSpectrumId), wrArg("const bool", aUpdate));
}

int WrBaseGraphicsItem::creationNo() const
{
    return askHost<int>("creationNo", "int", 0);
}

void WrBaseGraphicsItem::setNumNucStringForMultIntg(const QUuid& aId, const QString& aNumNuc)
{
    callHost("setNumNucStringForMultIntg", wrArg("QUuid", aId), wrArg("QString", aNumNuc));
}

QMap<QString, QVariant> WrBaseGraphicsItem::molMap() const
{
    return askHost<QVariantMap>("molMap", "QVariantMap", {});
}

void WrBaseGraphicsItem::setMolMap(const QMap<QString, QVariant>& aMolMap)
{
    callHost("setMolMap", wrArg("QVariantMap", aMolMap));
}

void WrBaseGraphicsItem::stackSpectraNoAnimation(QList<QGraphicsWidget*> aItems, bool aStack, int aOffset)
{
    // The items go as raw widget pointers, not as wrappers, with aOffset as given.
    callHost("stackSpectraNoAnimation", wrArg("QList<QGraphicsWidget*>", aItems), wrArg("bool", aStack),
             wrArg("int", aOffset));
}

void WrBaseGraphicsItem::stackToPseudo2D(bool aStack)
{
    callHost("stackToPseudo2D", wrArg("bool", aStack));
}

void WrBaseGraphicsItem::setView(double aLeft, double aRight, double aBottom, double aTop, int aCurve, int aMode,
                                 bool aKeepX, bool aKeepY, bool aUpdate)
{
    // The nine values go in declaration order; aCurve and aMode are the host's values, passed
    // through unchanged.
    callHost("setView", wrArg("double", aLeft), wrArg("double", aRight), wrArg("double", aBottom),
             wrArg("double", aTop), wrArg("int", aCurve), wrArg("int", aMode), wrArg("bool", aKeepX),
             wrArg("bool", aKeepY), wrArg("bool", aUpdate));
}
