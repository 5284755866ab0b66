#pragma once

#include "wrobject.h"

#include <QList>
#include <QMetaType>
#include <QSet>
#include <QString>
#include <QVariant>

class QGraphicsWidget;

// The host's file-filter registry. The host hands one out through
// WrUtilsProxy::Utils_Main_fileFilters, or a caller wraps a registry object it already holds.
class WrFileFilters : public WrObject<QObject>
{
public:
    explicit WrFileFilters(QObject* aObject = nullptr);

    void addPluginFilter(QObject* aFilter);
    QSet<QString> getOpenableFiles(const QString& aPath) const;
    QVariant readSpecInfo(const QString& aFilePath) const;
    // The host's items as it gives them, null entries included; they are not wrapped.
    QList<QGraphicsWidget*> readFile(const QString& aFilePath);
};

// The host's utilities method hands out this pointer type; Qt checks the call's result against it.
Q_DECLARE_METATYPE(WrFileFilters*)
