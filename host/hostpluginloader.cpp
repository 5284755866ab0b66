/*
 * Steps through loading, the interface cast, init and setup, and stops at the first step that
 * fails, with a reason naming the plug-in's file. Setup runs only once init has accepted the
 * metadata.
 */
#include "hostpluginloader.h"

#include "iplugin.h"

#include <QJsonObject>
#include <QObject>
#include <QPluginLoader>

IPlugin_v1_5* loadHostPlugin(QPluginLoader& aLoader, QString* aError)
{
    QObject* instance = aLoader.instance();
    if (!instance) {
        *aError = aLoader.errorString();
        return nullptr;
    }
    auto* plugin = qobject_cast<IPlugin_v1_5*>(instance);
    if (!plugin) {
        *aError = QStringLiteral("%1 is not a plug-in of this application").arg(aLoader.fileName());
        return nullptr;
    }
    // The loader's metadata holds the plug-in's own record under "MetaData"; a plug-in without
    // such a record gets an object holding only "location".
    QJsonObject metadata = aLoader.metaData().value(QStringLiteral("MetaData")).toObject();
    metadata.insert(QStringLiteral("location"), aLoader.fileName());
    if (!plugin->init(metadata)) {
        *aError = QStringLiteral("%1 refused its metadata").arg(aLoader.fileName());
        return nullptr;
    }
    plugin->setup();
    return plugin;
}
