#include "hostitems.h"
#include "hostmainwindow.h"
#include "hostscene.h"
#include "wrappertable.h"
#include "wrmainwindow.h"

#include <QDockWidget>
#include <QTest>

#include <memory>

namespace {

using TWindowRow = TWrapperRow<WrMainWindow>;
using TManagerRow = TWrapperRow<WrNMRToolsManager>;

} // namespace

Q_DECLARE_METATYPE(TWindowRow)
Q_DECLARE_METATYPE(TManagerRow)

class TestWrMainWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void callsReachTheHost_data();
    void callsReachTheHost();
    void toolsManagerCallsReachTheHost_data();
    void toolsManagerCallsReachTheHost();
    void addDockWidgetDocks();
    void toolsManagerIsCachedOnceFound();
    void toolsManagerPropertyConverts();
    void destroyedToolsManagerIsAskedForAgain();

private:
    // Recreated for every test by init and destroyed in cleanup.
    std::unique_ptr<WOzMainWindow> host;
    // Objects the rows pass by pointer; they must exist before the table is built.
    QDockWidget dock;
    // Passed by pointer to enableDockWidget and addWidget.
    QWidget panel;
};

void TestWrMainWindow::init()
{
    host = std::make_unique<WOzMainWindow>();
    auto* selected = new WBaseGraphicsItem(WBaseGraphicsItem::TextItem);
    host->scene->addItem(selected);
    selected->setSelected(true);
    // Makes the singleItemMode row expect true, and the selected item makes fitSelectedItems
    // succeed.
    host->setSingleItemMode(true, false);
    // Drops the setup calls, so a row sees only its own call.
    host->callLog.clear();
}

void TestWrMainWindow::cleanup()
{
    // The window takes the dock over when it docks it; the test keeps it.
    dock.setParent(nullptr);
    // Runs after the dock is detached, because destroying the window deletes its children, and the
    // dock is a member of the test.
    host.reset();
}

void TestWrMainWindow::callsReachTheHost_data()
{
    QTest::addColumn<TWindowRow>("row");
    QDockWidget* docked = &dock;
    QWidget* enabled = &panel;
    QTest::addRow("addDockWidget")
        << TWindowRow{[docked](WrMainWindow& aWindow) {
                          aWindow.addDockWidget(Qt::RightDockWidgetArea, docked);
                          return QVariant();
                      },
                      "addDockWidget(Qt::DockWidgetArea,QDockWidget*)",
                      {QVariant::fromValue(Qt::RightDockWidgetArea), QVariant::fromValue(docked)}, {}, {}};
    QTest::addRow("enableDockWidget")
        << TWindowRow{[enabled](WrMainWindow& aWindow) { aWindow.enableDockWidget(enabled, false); return QVariant(); },
                      "enableDockWidget(QWidget*,bool)", {QVariant::fromValue(enabled), false}, {}, {}};
    QTest::addRow("setSingleItemMode")
        << TWindowRow{[](WrMainWindow& aWindow) { aWindow.setSingleItemMode(false, true); return QVariant(); },
                      "setSingleItemMode(bool,bool)", {false, true}, {}, {}};
    QTest::addRow("singleItemMode")
        << TWindowRow{[](WrMainWindow& aWindow) { return QVariant(aWindow.singleItemMode()); }, "singleItemMode()", {},
                      true, false};
    QTest::addRow("fitSelectedItems")
        << TWindowRow{[](WrMainWindow& aWindow) { return QVariant(aWindow.fitSelectedItems()); }, "fitSelectedItems()",
                      {}, true, false};
}

void TestWrMainWindow::callsReachTheHost()
{
    QFETCH(TWindowRow, row);
    QMainWindow bare;
    verifyWrapperRow(row, static_cast<QMainWindow*>(host.get()), host->callLog, &bare);
}

void TestWrMainWindow::toolsManagerCallsReachTheHost_data()
{
    QTest::addColumn<TManagerRow>("row");
    QWidget* added = &panel;
    QTest::addRow("addWidget")
        << TManagerRow{[added](WrNMRToolsManager& aManager) { aManager.addWidget(added); return QVariant(); },
                       "addWidget(QWidget*)", {QVariant::fromValue(added)}, {}, {}};
    // The wrapper's openProcFile must reach the host's openProcessingFile.
    QTest::addRow("openProcFile")
        << TManagerRow{[](WrNMRToolsManager& aManager) { aManager.openProcFile("/data/proc.json"); return QVariant(); },
                       "openProcessingFile(QString)", {"/data/proc.json"}, {}, {}};
    QTest::addRow("updateAll")
        << TManagerRow{[](WrNMRToolsManager& aManager) { aManager.updateAll(true); return QVariant(); },
                       "updateAll(bool)", {true}, {}, {}};
}

void TestWrMainWindow::toolsManagerCallsReachTheHost()
{
    QFETCH(TManagerRow, row);
    QObject bare;
    // Checks first that the wrapper finds the host's manager, since the rows then run on that
    // manager.
    QCOMPARE(WrMainWindow(host.get()).nmrToolsManager().object, host->toolsManager);
    verifyWrapperRow(row, static_cast<QObject*>(host->toolsManager), host->toolsManager->callLog, &bare);
}

void TestWrMainWindow::addDockWidgetDocks()
{
    WrMainWindow(host.get()).addDockWidget(Qt::LeftDockWidgetArea, &dock);
    QCOMPARE(dock.parent(), host.get());
    QCOMPARE(host->dockWidgetArea(&dock), Qt::LeftDockWidgetArea);
}

// While the host reports null, nothing is cached. Once a manager is found, it sticks: later
// changes on the host alter neither this window nor a copy made after the lookup. A copy made
// before the lookup still asks the host and sees the new manager.
void TestWrMainWindow::toolsManagerIsCachedOnceFound()
{
    host->setNmrToolsManager(nullptr);
    WrMainWindow window(host.get());
    QCOMPARE(window.nmrToolsManager().object, nullptr);
    const WrMainWindow copyBefore = window;

    host->setNmrToolsManager(host->toolsManager);
    QCOMPARE(window.nmrToolsManager().object, host->toolsManager);
    const WrMainWindow copyAfter = window;

    TOzNMRToolsManager other;
    host->setNmrToolsManager(&other);
    QCOMPARE(window.nmrToolsManager().object, host->toolsManager);
    QCOMPARE(window.toolsManager.object, host->toolsManager);
    QCOMPARE(WrMainWindow(copyAfter).nmrToolsManager().object, host->toolsManager);
    QCOMPARE(WrMainWindow(copyBefore).nmrToolsManager().object, &other);

    // A wrapper with no window gives a null manager.
    QCOMPARE(WrMainWindow().nmrToolsManager().object, nullptr);
}

// A window without the property gives null. A QWidget* stored in the property is taken as the
// manager. A string in that property gives null.
void TestWrMainWindow::toolsManagerPropertyConverts()
{
    QMainWindow plain;
    QCOMPARE(WrMainWindow(&plain).nmrToolsManager().object, nullptr);
    QWidget widgetManager;
    plain.setProperty("nmrToolsManager", QVariant::fromValue(&widgetManager));
    QCOMPARE(WrMainWindow(&plain).nmrToolsManager().object, &widgetManager);
    plain.setProperty("nmrToolsManager", QStringLiteral("nmrToolsManager"));
    QCOMPARE(WrMainWindow(&plain).nmrToolsManager().object, nullptr);
}

// The second manager is set before the first is deleted, so after the cached manager is destroyed
// the wrapper must ask the host again and find the second.
void TestWrMainWindow::destroyedToolsManagerIsAskedForAgain()
{
    auto* first = new TOzNMRToolsManager;
    host->setNmrToolsManager(first);
    WrMainWindow window(host.get());
    QCOMPARE(window.nmrToolsManager().object, first);

    TOzNMRToolsManager second;
    host->setNmrToolsManager(&second);
    delete first;

    QCOMPARE(window.nmrToolsManager().object, &second);
}

QTEST_MAIN(TestWrMainWindow)
#include "tst_wrmainwindow.moc"
