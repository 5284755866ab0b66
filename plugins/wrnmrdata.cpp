/*
 * Forwards spectrum-data requests to the host object by method name, each with its result type
 * named as a string. Readers return an empty container, an empty string or 0.0 when the call
 * cannot be made. Calls without a result are queued when made from another thread. Only
 * setTitleVisible does local work: it edits one curve's entry of a display-map list property and
 * writes the list back.
 */
#include "wrnmrdata.h"

WrNMRData::WrNMRData(QObject* aObject) : WrObject<QObject>(aObject) {}

QHash<QString, QVariant> WrNMRData::entryParamList(const QUuid& aEntryId) const
{
    return askHost<QVariantHash>("entryParamList", "QVariantHash", {}, wrArg("QUuid", aEntryId));
}

QMap<QString, QVariant> WrNMRData::entryPeakList(const QUuid& aEntryId) const
{
    return askHost<QVariantMap>("entryPeakList", "QVariantMap", {}, wrArg("QUuid", aEntryId));
}

QMap<QString, QVariant> WrNMRData::entryTemplateList(const QUuid& aEntryId) const
{
    return askHost<QVariantMap>("entryTemplateList", "QVariantMap", {}, wrArg("QUuid", aEntryId));
}

QList<int> WrNMRData::integralRangeInPts(const QUuid& aEntryId, int aIndex, bool* aOk)
{
    // aOk reaches the host as a raw pointer, so it must stay valid for the whole call.
    return askHost<QList<int>>("integralRangeInPts", "QVector<int>", {}, wrArg("QUuid", aEntryId),
                               wrArg("const int", aIndex), wrArg("bool*", aOk));
}

void WrNMRData::insertSpectrum(const QUuid& aEntryId, const QMap<QString, QVariant>& aSpectrum)
{
    callHost("insertSpectrum", wrArg("QUuid", aEntryId), wrArg("QVariantMap", aSpectrum));
}

QString WrNMRData::xUnitsString() const
{
    return askHost<QString>("xUnitsString", "QString", {});
}

QString WrNMRData::yUnitsString() const
{
    return askHost<QString>("yUnitsString", "QString", {});
}

void WrNMRData::setTitleVisible(int aCurve, bool aVisible)
{
    // A wrapper of null reads an empty list, so every curve index is out of range and nothing is
    // written.
    QVariantList displayMaps = hostProperty<QVariantList>("displayMapList");
    if (aCurve < 0 || aCurve >= displayMaps.size())
        return;
    QVariantMap displayMap = displayMaps.at(aCurve).toMap();
    // A map without the key reads as false, so hiding the title of such a curve returns here
    // without writing.
    if (displayMap.value("TitleVisible").toBool() == aVisible)
        return;
    displayMap.insert("TitleVisible", aVisible);
    displayMaps[aCurve] = displayMap;
    // The property is set as a whole list: with three curves and aCurve 1, entries 0 and 2 go back
    // unchanged.
    setHostProperty("displayMapList", displayMaps);
}

void WrNMRData::oneDsToPseudo2D(const QMap<QString, QVariant>& aOptions, int aCurve)
{
    callHost("oneDsToPseudo2D", wrArg("QVariantMap", aOptions), wrArg("int", aCurve));
}

void WrNMRData::multiplotToPseudo2D()
{
    callHost("multiplotToPseudo2D");
}

void WrNMRData::setActiveCurve(int aCurve)
{
    callHost("setActiveCurve", wrArg("int", aCurve));
}

double WrNMRData::getStandardNoise(int aCurve) const
{
    return askHost<double>("getStandardNoise", "double", 0.0, wrArg("int", aCurve));
}

QMap<QString, QVariant> WrNMRData::peaksMap(int aCurve) const
{
    return askHost<QVariantMap>("peaksMap", "QVariantMap", {}, wrArg("int", aCurve));
}

void WrNMRData::setPeaksFromMap(int aCurve, const QMap<QString, QVariant>& aPeaks)
{
    callHost("setPeaksFromMap", wrArg("int", aCurve), wrArg("QVariantMap", aPeaks));
}

QMap<QString, QVariant> WrNMRData::binOptionsMap() const
{
    return askHost<QVariantMap>("binOptionsMap", "QVariantMap", {});
}

void WrNMRData::setBinOptionsMap(const QMap<QString, QVariant>& aOptions, int aCurve)
{
    callHost("setBinOptionsMap", wrArg("QVariantMap", aOptions), wrArg("int", aCurve));
}

QList<int> WrNMRData::detectPeakRanges(const QUuid& aEntryId)
{
    return askHost<QList<int>>("detectPeakRanges", "QVector<int>", {}, wrArg("QUuid", aEntryId));
}
