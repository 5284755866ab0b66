/*
 * Wraps the host's entry calculator, found by object name among the application's descendants, and
 * forwards each calculation by method name. Every call asks for a result, so it only succeeds on
 * the calculator's own thread. Otherwise the caller gets the default: 0.0 for numbers, false for
 * errorIsValid and 1 for np.
 */
#include "wrnmrentryproxy.h"

#include <QCoreApplication>

WrNMREntryProxy::WrNMREntryProxy(QObject* aObject) : WrObject(aObject) {}

WrNMREntryProxy* WrNMREntryProxy::instance()
{
    static WrNMREntryProxy shared(
        QCoreApplication::instance()->findChild<QObject*>(QStringLiteral("nmrEntryProxy")));
    // Initialisation runs once, so a calculator created after the first call is never found by
    // this wrapper.
    return &shared;
}

double WrNMREntryProxy::peaksIntensityHz(const QVariantMap& aEntry, const QUuid& aId)
{
    return askHost<double>("peaksIntensityHz", "double", 0.0, wrArg("QVariantMap", aEntry), wrArg("QUuid", aId));
}

double WrNMREntryProxy::peaksIntensityHz_err(const QVariantMap& aEntry, const QUuid& aId)
{
    return askHost<double>("peaksIntensityHz_err", "double", 0.0,
                           wrArg("QVariantMap", aEntry), wrArg("QUuid", aId));
}

double WrNMREntryProxy::valueHz(const QVariantMap& aEntry, const QUuid& aId)
{
    return askHost<double>("valueHz", "double", 0.0, wrArg("QVariantMap", aEntry), wrArg("QUuid", aId));
}

double WrNMREntryProxy::errorHz(const QVariantMap& aEntry, const QUuid& aId)
{
    return askHost<double>("errorHz", "double", 0.0, wrArg("QVariantMap", aEntry), wrArg("QUuid", aId));
}

bool WrNMREntryProxy::errorIsValid(const QVariantMap& aEntry)
{
    return askHost<bool>("errorIsValid", "bool", false, wrArg("QVariantMap", aEntry));
}

double WrNMREntryProxy::convertUnitsForEntry(const QUuid& aId, double aValue, int aOption1, int aOption2,
                                             int aOption3, bool aFlag)
{
    // The six arguments go in this order. A type string that does not match the host's parameter
    // makes the lookup fail, and the call returns 0.0.
    return askHost<double>("convertUnitsForEntry", "double", 0.0, wrArg("QUuid", aId), wrArg("double", aValue),
                           wrArg("int", aOption1), wrArg("int", aOption2), wrArg("int", aOption3),
                           wrArg("bool", aFlag));
}

double WrNMREntryProxy::calculateSNR(const QUuid& aId, double aLimit1, double aLimit2, double aLimit3,
                                     double aLimit4, int aOption)
{
    return askHost<double>("calculateSNR", "double", 0.0, wrArg("QUuid", aId), wrArg("double", aLimit1),
                           wrArg("double", aLimit2), wrArg("double", aLimit3), wrArg("double", aLimit4),
                           wrArg("int", aOption));
}

int WrNMREntryProxy::np(const QUuid& aId, int aOption)
{
    // With a default of 1, a failed call never yields a count of 0.
    return askHost<int>("np", "int", 1, wrArg("QUuid", aId), wrArg("int", aOption));
}
