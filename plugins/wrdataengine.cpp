/*
 * Wraps the host's data engine, found once by object name below the application object, and
 * forwards each call to the host method of the same name, passing ids as QUuid.
 */
#include "wrdataengine.h"

#include <QCoreApplication>

WrDataEngine::WrDataEngine(QObject* aObject) : WrObject(aObject) {}

WrDataEngine* WrDataEngine::instance()
{
    // A function-local static, so the lookup runs once, on the first call; the application object
    // must already exist then.
    static WrDataEngine shared(QCoreApplication::instance()->findChild<QObject*>(QStringLiteral("dataEngine")));
    return &shared;
}

QVariantMap WrDataEngine::getDataMap(const QUuid& aId)
{
    return askHost<QVariantMap>("getDataMap", "QVariantMap", {}, wrArg("QUuid", aId));
}

void WrDataEngine::setDataMap(const QVariantMap& aDataMap)
{
    callHost("setDataMap", wrArg("QVariantMap", aDataMap));
}

QString WrDataEngine::getAssignedAtomsString(const QUuid& aId)
{
    return askHost<QString>("getAssignedAtomsString", "QString", {}, wrArg("QUuid", aId));
}

QObject* WrDataEngine::getSharedDataObject(const QUuid& aId)
{
    return askHost<QObject*>("getSharedDataObject", "QObject*", nullptr, wrArg("QUuid", aId));
}
