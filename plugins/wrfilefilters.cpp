/*
 * Forwards each file-filter operation to the registry's host method of the same name. Results come
 * back as the host gives them, with an empty set, variant or list as askHost's default.
 */
#include "wrfilefilters.h"

WrFileFilters::WrFileFilters(QObject* aObject) : WrObject(aObject) {}

// The registry's string operations name their argument "const QString&", unlike the other services.

void WrFileFilters::addPluginFilter(QObject* aFilter)
{
    // The filter goes to the host as a plain QObject pointer.
    callHost("addPluginFilter", wrArg("QObject*", aFilter));
}

QSet<QString> WrFileFilters::getOpenableFiles(const QString& aPath) const
{
    return askHost<QSet<QString>>("getOpenableFiles", "QSet<QString>", {}, wrArg("const QString&", aPath));
}

QVariant WrFileFilters::readSpecInfo(const QString& aFilePath) const
{
    return askHost<QVariant>("readSpecInfo", "QVariant", {}, wrArg("const QString&", aFilePath));
}

QList<QGraphicsWidget*> WrFileFilters::readFile(const QString& aFilePath)
{
    return askHost<QList<QGraphicsWidget*>>("readFile", "QList<QGraphicsWidget*>", {},
                                            wrArg("const QString&", aFilePath));
}
