#pragma once

#include "tplugin.h"

class QAction;
class QDockWidget;
class WMolvaneWidget;

// The plug-in as the host sees it: on setup it docks the browser panel on the right of the host's
// main window, adds a toggle button to the host toolbar, and places the molecules the panel hands
// over on the host's canvas. GUI thread only.
class TMolvanePlugin : public TPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID IPlugin_iid FILE "molvane.json")

public:
    TMolvanePlugin();
    ~TMolvanePlugin() override;

    void setup() override;

private:
    // None of the three is owned here: the dock is a child of the host's main window, the panel
    // the dock's content, and the action the dock's own.
    WMolvaneWidget* widget = nullptr;
    QDockWidget* dockWidget = nullptr;
    QAction* toggleViewAction = nullptr;
};
