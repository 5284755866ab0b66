/*
 * Gives the plug-in its user interface: after the base setup, unless headless or lacking a host
 * main window, it docks the browser panel on the right, places the molecules the panel requests on
 * the host canvas with a warning when that fails, and puts the dock's show/hide action on the
 * host's main toolbar when one exists.
 */
#include "tmolvaneplugin.h"

#include "wmolvanewidget.h"

#include <QAction>
#include <QDockWidget>
#include <QIcon>
#include <QMainWindow>
#include <QMessageBox>
#include <QRectF>
#include <QToolBar>

TMolvanePlugin::TMolvanePlugin() = default;

TMolvanePlugin::~TMolvanePlugin() = default;

void TMolvanePlugin::setup()
{
    TPlugin::setup();
    // Either case returns before any widget is made, so all three pointers stay null.
    if (headless || !mainWindow.object)
        return;

    widget = new WMolvaneWidget(workPath(QStringLiteral("molvane")), mainWindow.object);
    connect(widget, &WMolvaneWidget::placeMoleculeRequested, this, [this](const QByteArray& aSdfData) {
        if (mainScene.createMolItemFromSdfData(aSdfData, QRectF()))
            return;
        QMessageBox::warning(mainWindow.object, tr("Molvane"), tr("Cannot place this molecule on the canvas."),
                             QMessageBox::Ok, QMessageBox::NoButton);
    });

    dockWidget = new QDockWidget(widget->windowTitle(), mainWindow.object);
    dockWidget->setObjectName(QStringLiteral("Molvane.DockWidget"));
    dockWidget->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    dockWidget->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable
                            | QDockWidget::DockWidgetFloatable);
    dockWidget->setWidget(widget);
    mainWindow.addDockWidget(Qt::RightDockWidgetArea, dockWidget);

    // The toolbar is found by object name anywhere under the main window; without it the dock
    // still exists but gets no toolbar button.
    auto* toolBar = mainWindow.object->findChild<QToolBar*>(QStringLiteral("Main Toolbar"), Qt::FindChildrenRecursively);
    if (!toolBar)
        return;
    toggleViewAction = dockWidget->toggleViewAction();
    toggleViewAction->setIcon(QIcon(QStringLiteral(":/images/molecule.svg")));
    toggleViewAction->setText(tr("Molvane"));
    toggleViewAction->setObjectName(QStringLiteral("Molvane.ToggleViewAction"));
    toggleViewAction->setToolTip(tr("Show or hide the %1 panel").arg(display_name()));
    toolBar->addSeparator();
    toolBar->addAction(toggleViewAction);
}
