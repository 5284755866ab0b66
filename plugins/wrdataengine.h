#pragma once

#include "wrobject.h"

#include <QString>
#include <QUuid>
#include <QVariantMap>

// The host's data engine, which keeps the data maps of its objects by id.
class WrDataEngine : public WrObject<QObject>
{
public:
    explicit WrDataEngine(QObject* aObject = nullptr);

    // The shared wrapper of the application's descendant named "dataEngine". Found on the first
    // call from any thread; when there is no such object then, it stays a wrapper of null for good.
    static WrDataEngine* instance();

    QVariantMap getDataMap(const QUuid& aId);
    void setDataMap(const QVariantMap& aDataMap);
    QString getAssignedAtomsString(const QUuid& aId);
    // The host's object as it gives it, not wrapped.
    QObject* getSharedDataObject(const QUuid& aId);
};
