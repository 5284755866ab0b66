/*
 * Forwards window calls to the host by method name, and caches the tools manager found in a window
 * property.
 */
#include "wrmainwindow.h"

#include <QMainWindow>

WrMainWindow::WrMainWindow(QMainWindow* aObject) : WrObject<QMainWindow>(aObject) {}

WrNMRToolsManager WrMainWindow::nmrToolsManager()
{
    // A destroyed manager reads as null through the guarded pointer, so it is looked up again
    // here.
    if (!toolsManager.object)
        toolsManager = WrNMRToolsManager(hostProperty<QObject*>("nmrToolsManager"));
    return toolsManager;
}

void WrMainWindow::addDockWidget(Qt::DockWidgetArea aArea, QDockWidget* aDockWidget)
{
    callHost("addDockWidget", wrArg("Qt::DockWidgetArea", aArea), wrArg("QDockWidget*", aDockWidget));
}

void WrMainWindow::enableDockWidget(QWidget* aWidget, bool aEnable)
{
    callHost("enableDockWidget", wrArg("QWidget*", aWidget), wrArg("bool", aEnable));
}

void WrMainWindow::setSingleItemMode(bool aSingleItemMode, bool aUpdate)
{
    callHost("setSingleItemMode", wrArg("bool", aSingleItemMode), wrArg("bool", aUpdate));
}

bool WrMainWindow::singleItemMode() const
{
    // A failed call reads as false, the same as an answer of false.
    return askHost<bool>("singleItemMode", "bool", false);
}

bool WrMainWindow::fitSelectedItems()
{
    return askHost<bool>("fitSelectedItems", "bool", false);
}
