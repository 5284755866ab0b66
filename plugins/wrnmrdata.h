#pragma once

#include "wrobject.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QUuid>
#include <QVariant>

// The NMR data object behind one spectrum item of the host's canvas: entries, peaks, integrals,
// bins, axis units and the display maps of its curves. GUI thread only, like the object itself.
class WrNMRData : public WrObject<QObject>
{
public:
    explicit WrNMRData(QObject* aObject = nullptr);

    QHash<QString, QVariant> entryParamList(const QUuid& aEntryId) const;
    QMap<QString, QVariant> entryPeakList(const QUuid& aEntryId) const;
    QMap<QString, QVariant> entryTemplateList(const QUuid& aEntryId) const;
    // The host may write *aOk; the wrapper itself never touches it, also when the call fails.
    QList<int> integralRangeInPts(const QUuid& aEntryId, int aIndex, bool* aOk);
    void insertSpectrum(const QUuid& aEntryId, const QMap<QString, QVariant>& aSpectrum);
    QString xUnitsString() const;
    QString yUnitsString() const;
    // Works on the property "displayMapList" and writes it only when the flag really changes.
    void setTitleVisible(int aCurve, bool aVisible);
    void oneDsToPseudo2D(const QMap<QString, QVariant>& aOptions, int aCurve);
    void multiplotToPseudo2D();
    void setActiveCurve(int aCurve);
    double getStandardNoise(int aCurve) const;
    QMap<QString, QVariant> peaksMap(int aCurve) const;
    void setPeaksFromMap(int aCurve, const QMap<QString, QVariant>& aPeaks);
    QMap<QString, QVariant> binOptionsMap() const;
    void setBinOptionsMap(const QMap<QString, QVariant>& aOptions, int aCurve);
    QList<int> detectPeakRanges(const QUuid& aEntryId);
};
