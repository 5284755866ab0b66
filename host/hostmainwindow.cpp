#include "hostmainwindow.h"

#include "hostscene.h"

#include <QDockWidget>
#include <QGraphicsView>
#include <QToolBar>

TOzNMRToolsManager::TOzNMRToolsManager(QObject* aParent) : QObject(aParent)
{
    setObjectName(QStringLiteral("nmrToolsManager"));
}

void TOzNMRToolsManager::addWidget(QWidget* aWidget)
{
    callLog.record("addWidget", {QVariant::fromValue(aWidget)});
}

void TOzNMRToolsManager::openProcessingFile(const QString& aFilePath)
{
    callLog.record("openProcessingFile", {aFilePath});
}

void TOzNMRToolsManager::updateAll(bool aForce)
{
    callLog.record("updateAll", {aForce});
}

// The view is built on the scene, which the member declaration order creates first;
// heldToolsManager likewise starts from the manager built just before it.
WOzMainWindow::WOzMainWindow(QWidget* aParent)
    : QMainWindow(aParent),
      toolBar(addToolBar(QStringLiteral("Main Toolbar"))),
      toolsManager(new TOzNMRToolsManager(this)),
      scene(new WOzMainScene(this)),
      view(new QGraphicsView(scene, this)),
      heldToolsManager(toolsManager)
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Ozmira"));
    toolBar->setObjectName(QStringLiteral("Main Toolbar"));
    view->setObjectName(QStringLiteral("mainView"));
    setCentralWidget(view);
}

QObject* WOzMainWindow::nmrToolsManager() const
{
    // This is a guarded pointer: once the held object is destroyed it answers null, while the
    // toolsManager member keeps pointing at the manager built in the constructor, whatever is set
    // here.
    return heldToolsManager;
}

void WOzMainWindow::setNmrToolsManager(QObject* aToolsManager)
{
    heldToolsManager = aToolsManager;
}

void WOzMainWindow::addDockWidget(Qt::DockWidgetArea aArea, QDockWidget* aDockWidget)
{
    callLog.record("addDockWidget", {QVariant::fromValue(aArea), QVariant::fromValue(aDockWidget)});
    // A null dock is logged but not added.
    if (aDockWidget)
        QMainWindow::addDockWidget(aArea, aDockWidget);
}

void WOzMainWindow::enableDockWidget(QWidget* aWidget, bool aEnable)
{
    callLog.record("enableDockWidget", {QVariant::fromValue(aWidget), aEnable});
    for (QDockWidget* dock : findChildren<QDockWidget*>()) {
        // A null widget matches no dock; every dock that holds the widget is toggled.
        if (aWidget && dock->widget() == aWidget)
            dock->setVisible(aEnable);
    }
}

void WOzMainWindow::setSingleItemMode(bool aSingleItemMode, bool aUpdate)
{
    callLog.record("setSingleItemMode", {aSingleItemMode, aUpdate});
    // aUpdate only reaches the log.
    singleItemModeOn = aSingleItemMode;
}

bool WOzMainWindow::singleItemMode() const
{
    callLog.record("singleItemMode");
    return singleItemModeOn;
}

bool WOzMainWindow::fitSelectedItems()
{
    callLog.record("fitSelectedItems");
    const QList<QGraphicsItem*> selected = scene->selectedItems();
    if (selected.isEmpty())
        return false;
    QRectF bounds;
    // Takes the union of the selected items' scene rects: (0, 0, 10, 10) and (20, 0, 10, 10) give
    // (0, 0, 30, 10).
    for (const QGraphicsItem* item : selected)
        bounds |= item->sceneBoundingRect();
    view->fitInView(bounds, Qt::KeepAspectRatio);
    return true;
}
