#pragma once

#include "hostcalllog.h"

#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <QString>

class QDockWidget;
class QGraphicsView;
class QToolBar;
class WOzMainScene;

// The NMR tools manager of the stand-in host; the main window holds it in its property
// "nmrToolsManager".
class TOzNMRToolsManager : public QObject
{
    Q_OBJECT

public:
    explicit TOzNMRToolsManager(QObject* aParent = nullptr);

    Q_INVOKABLE void addWidget(QWidget* aWidget);
    Q_INVOKABLE void openProcessingFile(const QString& aFilePath);
    Q_INVOKABLE void updateAll(bool aForce);

    mutable THostCallLog callLog;
};

// The stand-in host's main window ("mainWindow") with its toolbar "Main Toolbar", the scene
// "mainScene" shown in the view "mainView", and the NMR tools manager.
class WOzMainWindow : public QMainWindow
{
    Q_OBJECT
    Q_PROPERTY(QString language MEMBER language)
    Q_PROPERTY(QObject* nmrToolsManager READ nmrToolsManager WRITE setNmrToolsManager)

public:
    explicit WOzMainWindow(QWidget* aParent = nullptr);

    QObject* nmrToolsManager() const;
    void setNmrToolsManager(QObject* aToolsManager);

    using QMainWindow::addDockWidget;
    Q_INVOKABLE void addDockWidget(Qt::DockWidgetArea aArea, QDockWidget* aDockWidget);
    // Shows or hides the dock widget that holds aWidget.
    Q_INVOKABLE void enableDockWidget(QWidget* aWidget, bool aEnable);
    Q_INVOKABLE void setSingleItemMode(bool aSingleItemMode, bool aUpdate);
    Q_INVOKABLE bool singleItemMode() const;
    // Fits the view to the selected canvas items; false when none is selected.
    Q_INVOKABLE bool fitSelectedItems();

    mutable THostCallLog callLog;
    QString language = QStringLiteral("en");
    QToolBar* toolBar;
    TOzNMRToolsManager* toolsManager;
    WOzMainScene* scene;
    QGraphicsView* view;

private:
    QPointer<QObject> heldToolsManager;
    bool singleItemModeOn = false;
};
