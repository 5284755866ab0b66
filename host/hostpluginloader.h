#pragma once

#include <QString>

class IPlugin_v1_5;
class QPluginLoader;

// Loads a plug-in as the host does: reads its metadata record, creates the plug-in object, casts
// it to the newest interface, hands it its metadata (with "location" added) and sets it up.
// Returns the plug-in, or null with the reason in *aError.
IPlugin_v1_5* loadHostPlugin(QPluginLoader& aLoader, QString* aError);
