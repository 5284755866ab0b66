#pragma once

#include "wrnmrtoolsmanager.h"
#include "wrobject.h"

#include <Qt>

class QDockWidget;
class QMainWindow;
class QWidget;

// The host's main window. GUI thread only.
class WrMainWindow : public WrObject<QMainWindow>
{
public:
    explicit WrMainWindow(QMainWindow* aObject = nullptr);

    // The manager held in the window's property "nmrToolsManager". The first non-null answer is
    // kept for the life of this value (copies made before it do not see it); a null answer is
    // asked again next time.
    WrNMRToolsManager nmrToolsManager();
    void addDockWidget(Qt::DockWidgetArea aArea, QDockWidget* aDockWidget);
    void enableDockWidget(QWidget* aWidget, bool aEnable);
    void setSingleItemMode(bool aSingleItemMode, bool aUpdate);
    bool singleItemMode() const;
    bool fitSelectedItems();

    WrNMRToolsManager toolsManager;
};
