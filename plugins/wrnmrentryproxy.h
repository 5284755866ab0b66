#pragma once

#include "wrobject.h"

#include <QUuid>
#include <QVariantMap>

// The host's calculator for NMR entries. What the numeric and flag arguments mean is the host's
// business; they are passed through as given.
class WrNMREntryProxy : public WrObject<QObject>
{
public:
    explicit WrNMREntryProxy(QObject* aObject = nullptr);

    // The shared wrapper of the application's descendant named "nmrEntryProxy". Found on the first
    // call from any thread; when there is no such object then, it stays a wrapper of null for good.
    static WrNMREntryProxy* instance();

    double peaksIntensityHz(const QVariantMap& aEntry, const QUuid& aId);
    double peaksIntensityHz_err(const QVariantMap& aEntry, const QUuid& aId);
    double valueHz(const QVariantMap& aEntry, const QUuid& aId);
    double errorHz(const QVariantMap& aEntry, const QUuid& aId);
    bool errorIsValid(const QVariantMap& aEntry);
    double convertUnitsForEntry(const QUuid& aId, double aValue, int aOption1, int aOption2, int aOption3,
                                bool aFlag);
    double calculateSNR(const QUuid& aId, double aLimit1, double aLimit2, double aLimit3, double aLimit4,
                        int aOption);
    // 1 when the call cannot be made: a count of points is never 0.
    int np(const QUuid& aId, int aOption);
};
