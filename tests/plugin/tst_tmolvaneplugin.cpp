/*
 * Checks the built plug-in module from outside, first by its metadata and entry points and then by
 * loading it into a TOzHost the way the host does. Metadata is read twice: once through
 * QPluginLoader as JSON, and once by resolving the raw query function and parsing its header and
 * CBOR map by hand. init clears app data and settings and builds a fresh host, and each test may
 * reshape that host with a THostChange before loadPlugin runs setup. cleanup has to destroy the
 * host before the plug-in object. The place-request test drives the panel end to end: it drops a
 * file, waits for indexing, clicks, and then reads the host scene and the warnings that were
 * raised.
 */
#include "hostapplication.h"
#include "hostmainwindow.h"
#include "hostpluginloader.h"
#include "hostscene.h"
#include "hosttestsupport.h"
#include "iplugin.h"
#include "testsupport.h"

#include <QAction>
#include <QApplication>
#include <QCborMap>
#include <QCborStreamReader>
#include <QCborValue>
#include <QDir>
#include <QDockWidget>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLibrary>
#include <QMainWindow>
#include <QPluginLoader>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QtPlugin>

#include <functional>
#include <memory>

namespace {

// The same build-time path feeds the shared QPluginLoader and each QLibrary below, so every test
// resolves the one module file.
const QString cModulePath = QStringLiteral(MOLVANE_MODULE_PATH);

using TInstanceFunction = QObject* (*)();
using THostChange = std::function<void(TOzHost&)>;

// The metadata object of the module as the product fixes it, but for the "id", which each product
// chooses once.
QJsonObject expectedMetadata(const QString& aId)
{
    // QJsonObject equality also compares arrays element by element, so the dependency order and
    // the three version numbers, including the build number 12098, must match exactly.
    return {
        {"name", "Molvane"},
        {"display_name", "Molvane"},
        {"version", QJsonArray{1, 0, 12098}},
        {"id", aId},
        {"description",
         QJsonObject{{"en", "Browse, filter, and open individual molecular structures from multi-record SDF files."}}},
        {"dependencies",
         QJsonArray{QJsonObject{{"name", "Ozmira"}, {"version", QJsonArray{6, 3, 11288}}},
                    QJsonObject{{"name", "Qt"}, {"version", QJsonArray{6, 8}}}}},
    };
}

} // namespace

// Registering the std::function type lets it travel as a QTest data column.
Q_DECLARE_METATYPE(THostChange)

// The plug-in module as the host meets it: the metadata record that the loader reads, the two
// entry points, and what setup builds in the host's main window. Every test gets a fresh host,
// work folder and settings; the plug-in object of a test is deleted after it.
class TestTMolvanePlugin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void loaderReadsMetadata();
    void metadataRecordHoldsHeaderAndOneCborItem();
    void instanceFunctionKeepsOneObjectAtATime();

    void setupDocksPanelOnTheRight();
    void toolbarEndsWithToggleAction();
    void toggleActionHidesAndShowsDock();
    void withoutToolbarOnlyTheDock_data();
    void withoutToolbarOnlyTheDock();
    void withoutAddDockWidgetTheDockIsNotPlaced();
    void createsNothingWithoutUserInterface_data();
    void createsNothingWithoutUserInterface();

    void placeRequests_data();
    void placeRequests();

private:
    // Loads the plug-in into the current host the way the host does.
    QObject* loadPlugin();
    // The panel once its first file has been indexed.
    QWidget* panelShowing(const QString& aFilePath, const QString& aIndexedText);

    // Lives for the whole test case; the two SDF files are written into it once in initTestCase
    // and are shared by every test.
    QTemporaryDir fixtures;
    QString goodFile;
    QString brokenMoleculeFile;
    // The exact bytes of the first record, against which each placed item's stored record data is
    // compared.
    QByteArray firstGoodRecord;
    // One loader serves all tests; loadPlugin and the metadata test both go through it.
    QPluginLoader loader{cModulePath};
    // Held by pointer so that cleanup can destroy the host, and with it the dock and panel, before
    // the plug-in object is deleted.
    std::unique_ptr<TOzHost> host;
    // A guarded pointer, so cleanup's delete does nothing when no instance was made or when a test
    // already deleted it.
    QPointer<QObject> plugin;
};

void TestTMolvanePlugin::initTestCase()
{
    // Test mode points AppDataLocation at a test folder, so the removeRecursively in init never
    // touches the user's real data.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("libmolvane-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_tmolvaneplugin"));
    // Pins the default locale, so any locale-formatted text the plug-in shows is produced the same
    // way on every machine.
    QLocale::setDefault(QLocale::c());
    QVERIFY(fixtures.isValid());

    goodFile = fixtures.filePath(QStringLiteral("good.sdf"));
    // The first record carries a NAME field and the second carries none, so the file indexes as
    // two molecules.
    firstGoodRecord = TestSupport::sdfRecord(QStringLiteral("First"), {{"NAME", "ethanol"}});
    // QVERIFY in initTestCase aborts the whole run if a fixture cannot be written, because every
    // panel test depends on these files.
    QVERIFY(TestSupport::writeFile(goodFile, firstGoodRecord + TestSupport::sdfRecord(QStringLiteral("Second"))));

    // Indexed like any record, but no molecule can be read from it: the host scene refuses it.
    brokenMoleculeFile = fixtures.filePath(QStringLiteral("broken.sdf"));
    // The counts line announces one atom, but the next line cannot be read as one; the
    // placeRequests rows expect the file to index as one molecule.
    QVERIFY(TestSupport::writeFile(brokenMoleculeFile,
                                   "Broken\n\n\n  1  0  0  0  0  0  0  0  0  0999 V2000\n"
                                   "    not an atom line\nM  END\n$$$$\n"));
}

void TestTMolvanePlugin::init()
{
    // Clears whatever an earlier test's plug-in wrote to its data folder, so each test starts with
    // an empty one.
    QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
    // Empties the application's settings for the same reason.
    QSettings().clear();
    // The host is built before any plug-in loads, since setup looks up the host's objects at the
    // moment it runs.
    host = std::make_unique<TOzHost>(*qApp);
}

void TestTMolvanePlugin::cleanup()
{
    // The main window takes the dock and the panel with it; the plug-in object owns neither.
    host.reset();
    // A null guarded pointer makes this a delete of nullptr, which is harmless.
    delete plugin;
}

QObject* TestTMolvanePlugin::loadPlugin()
{
    QString error;
    // Returns the interface only when loading and the host-side steps succeed; otherwise it fills
    // error.
    IPlugin_v1_5* loaded = loadHostPlugin(loader, &error);
    if (!loaded)
        qWarning("loading the plug-in failed: %s", qPrintable(error));
    // Kept even on failure, so that cleanup deletes any instance the loader did create.
    plugin = loader.instance();
    return loaded ? plugin.data() : nullptr;
}

QWidget* TestTMolvanePlugin::panelShowing(const QString& aFilePath, const QString& aIndexedText)
{
    // findChild<QWidget*> only considers widgets, so it returns the panel and skips the plug-in
    // object, which carries the same name but lives under the application.
    auto* panel = host->mainWindow->findChild<QWidget*>(QStringLiteral("Molvane"));
    // dropFile simulates dropping the file onto the panel and reports whether the drop could be
    // delivered.
    if (!panel || !dropFile(panel, aFilePath))
        return nullptr;
    auto* status = panel->findChild<QLabel*>(QStringLiteral("Molvane.StatusLabel"));
    // qWaitFor keeps processing events until the status text matches or 60 seconds pass, so the
    // wait ends as soon as indexing reports.
    if (!QTest::qWaitFor([&] { return status->text() == aIndexedText; }, 60000)) {
        // On timeout the last status text is logged, which shows whether indexing stalled or
        // reported something different.
        qWarning("status line: %s", qPrintable(status->text()));
        return nullptr;
    }
    return panel;
}

void TestTMolvanePlugin::loaderReadsMetadata()
{
    // QPluginLoader reads the embedded metadata while loading, and errorString explains any
    // failure.
    QVERIFY2(loader.load(), qPrintable(loader.errorString()));
    // Holds the IID and className at the top level, with the plug-in's own keys nested under
    // MetaData.
    const QJsonObject record = loader.metaData();
    QCOMPARE(record.value("IID").toString(), QStringLiteral("com.quorvel.ozmira.IPlugin/1.0"));
    QCOMPARE(record.value("className").toString(), QStringLiteral("TMolvanePlugin"));

    const QJsonObject metadata = record.value("MetaData").toObject();
    const QString id = metadata.value("id").toString();
    // The id must be a braced, upper-case 8-4-4-4-12 hexadecimal form; the message prints the id
    // that failed to match.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\}$")).match(id).hasMatch(),
             qPrintable(id));
    // The pattern alone does not prove QUuid can parse the id, so a non-null parse result is also
    // required.
    QVERIFY(!QUuid::fromString(id).isNull());
    // Comparing the key lists first gives a readable failure when a key is missing or extra,
    // before the full object comparison.
    QCOMPARE(metadata.keys(), expectedMetadata(id).keys());
    QCOMPARE(metadata, expectedMetadata(id));
}

void TestTMolvanePlugin::metadataRecordHoldsHeaderAndOneCborItem()
{
    // Opens the library directly, bypassing QPluginLoader, so the raw metadata bytes can be
    // checked.
    QLibrary library(cModulePath);
    const auto query = reinterpret_cast<QtPluginMetaDataFunction>(library.resolve("qt_plugin_query_metadata_v2"));
    QVERIFY2(query, qPrintable(library.errorString()));
    const QPluginMetaData record = query();
    // The first four bytes are the header, so anything not longer than that holds no CBOR at all.
    QVERIFY(record.size > 4);
    const QByteArray bytes(static_cast<const char*>(record.data), qsizetype(record.size));

    // Byte 0 is the metadata format version, and bytes 1 and 2 are the Qt major and minor version
    // the module was built against.
    QCOMPARE(quint8(bytes.at(0)), quint8(1));
    QCOMPARE(quint8(bytes.at(1)), quint8(QT_VERSION_MAJOR));
    QCOMPARE(quint8(bytes.at(2)), quint8(QT_VERSION_MINOR));
    // The rule Qt's plug-in macro applies: the x86-64 level the build targets, plus 0x80 in a
    // debug build. The test is built with the module's flags, so the rule gives the same answer.
    QCOMPARE(quint8(bytes.at(3)), QPluginMetaData::archRequirements());

    // One indefinite-length map that ends exactly where the record ends.
    const QByteArray cbor = bytes.mid(4);
    // 0xBF opens an indefinite-length map and 0xFF is the break byte that closes it.
    QCOMPARE(quint8(cbor.front()), quint8(0xBF));
    QCOMPARE(quint8(cbor.back()), quint8(0xFF));
    QCborStreamReader reader(cbor);
    const QCborValue item = QCborValue::fromCbor(reader);
    QCOMPARE(reader.lastError(), QCborError::NoError);
    // The reader must stop exactly at the end of the buffer, which proves that no second item or
    // stray byte follows the map.
    QCOMPARE(reader.currentOffset(), cbor.size());

    QVERIFY(item.isMap());
    const QCborMap map = item.toMap();
    // Key 2 holds the IID, key 3 the class name and key 4 the plug-in's metadata map, as the next
    // lines check.
    QCOMPARE(map.keys(), (QList<QCborValue>{2, 3, 4}));
    QCOMPARE(map.value(2).toString(), QStringLiteral("com.quorvel.ozmira.IPlugin/1.0"));
    QCOMPARE(map.value(3).toString(), QStringLiteral("TMolvanePlugin"));
    QVERIFY(map.value(4).isMap());
    const QCborMap metadata = map.value(4).toMap();
    QCOMPARE(metadata.size(), 6);
    // Stored sorted, with the numbers as integers.
    QCOMPARE(metadata.keys(), (QList<QCborValue>{QStringLiteral("dependencies"), QStringLiteral("description"),
                                                 QStringLiteral("display_name"), QStringLiteral("id"),
                                                 QStringLiteral("name"), QStringLiteral("version")}));
    // The build number 12098 must be encoded as a CBOR integer, not as a double.
    QVERIFY(metadata.value(QStringLiteral("version")).toArray().at(2).isInteger());
    const QJsonObject json = metadata.toJsonObject();
    // The JSON conversion of the CBOR map must give back exactly the object the loader reported.
    QCOMPARE(json, expectedMetadata(json.value("id").toString()));
}

void TestTMolvanePlugin::instanceFunctionKeepsOneObjectAtATime()
{
    QLibrary library(cModulePath);
    // qt_plugin_instance is the entry point that hands out the plug-in object.
    const auto instance = reinterpret_cast<TInstanceFunction>(library.resolve("qt_plugin_instance"));
    QVERIFY2(instance, qPrintable(library.errorString()));

    QPointer<QObject> first = instance();
    QVERIFY(first);
    // A second call, and the loader too, must hand back the same live object rather than make
    // another.
    QCOMPARE(instance(), first.data());
    QCOMPARE(loader.instance(), first.data());
    QCOMPARE(first->metaObject()->className(), "TMolvanePlugin");
    // Parented to the application object, so the object outlives any window.
    QCOMPARE(first->parent(), qApp);
    QVERIFY(qobject_cast<IPlugin_v1_5*>(first.data()));
    // Marks the first object so that a later one at a reused address can still be told apart.
    first->setObjectName(QStringLiteral("the first one"));

    delete first;
    QVERIFY(first.isNull());
    // Once the first object is gone, a call creates a new one; it is kept in plugin so cleanup
    // deletes it.
    plugin = instance();
    QVERIFY(plugin);
    // An empty name shows this is a fresh object, and that the entry point itself does not run
    // init.
    QCOMPARE(plugin->objectName(), QString());
    QCOMPARE(instance(), plugin.data());
}

void TestTMolvanePlugin::setupDocksPanelOnTheRight()
{
    QVERIFY(loadPlugin());
    // init names the plug-in object after the metadata name.
    QCOMPARE(plugin->objectName(), QStringLiteral("Molvane"));

    WOzMainWindow& window = *host->mainWindow;
    auto* dock = window.findChild<QDockWidget*>(QStringLiteral("Molvane.DockWidget"));
    QVERIFY(dock);
    QCOMPARE(dock->parentWidget(), &window);
    // Besides which area the dock is in, the test checks its allowed areas, its features and that
    // it is the only dock.
    QCOMPARE(window.dockWidgetArea(dock), Qt::RightDockWidgetArea);
    QCOMPARE(dock->allowedAreas(), Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    QCOMPARE(dock->features(), QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable
                                   | QDockWidget::DockWidgetFloatable);
    QCOMPARE(dock->windowTitle(), QStringLiteral("Molvane"));
    QCOMPARE(window.findChildren<QDockWidget*>().size(), 1);

    QWidget* panel = dock->widget();
    QVERIFY(panel);
    QCOMPARE(panel->metaObject()->className(), "WMolvaneWidget");
    QCOMPARE(panel->objectName(), QStringLiteral("Molvane"));
    // The panel is the dock's widget, so deleting the main window deletes the panel as well.
    QCOMPARE(panel->parentWidget(), dock);

    // The dock went through the host's own method, not around it.
    QCOMPARE(window.callLog.calls.size(), 1);
    QCOMPARE(window.callLog.calls.first().method, QStringLiteral("addDockWidget"));
    // The logged argument shows the host's method received the right-hand area.
    QCOMPARE(window.callLog.calls.first().arguments.at(0).value<Qt::DockWidgetArea>(), Qt::RightDockWidgetArea);
}

void TestTMolvanePlugin::toolbarEndsWithToggleAction()
{
    QToolBar* toolBar = host->mainWindow->toolBar;
    // Counted before loading, so the check below does not depend on how many actions the host's
    // toolbar already had.
    const QList<QAction*> before = toolBar->actions();
    QVERIFY(loadPlugin());

    const QList<QAction*> actions = toolBar->actions();
    QCOMPARE(actions.size(), before.size() + 2);
    QVERIFY(actions.at(actions.size() - 2)->isSeparator());
    QAction* action = actions.last();
    auto* dock = host->mainWindow->findChild<QDockWidget*>(QStringLiteral("Molvane.DockWidget"));
    // The button is the dock's own toggleViewAction, so its checked state follows the dock's
    // visibility.
    QCOMPARE(action, dock->toggleViewAction());
    QCOMPARE(action->objectName(), QStringLiteral("Molvane.ToggleViewAction"));
    QCOMPARE(action->text(), QStringLiteral("Molvane"));
    QCOMPARE(action->toolTip(), QStringLiteral("Show or hide the Molvane panel"));
    QVERIFY(!action->icon().isNull());
}

void TestTMolvanePlugin::toggleActionHidesAndShowsDock()
{
    QVERIFY(loadPlugin());
    // A dock is not visible until its window has been shown and exposed, so the visibility checks
    // need a real window.
    host->mainWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(host->mainWindow.get()));
    auto* dock = host->mainWindow->findChild<QDockWidget*>(QStringLiteral("Molvane.DockWidget"));
    auto* action = host->mainWindow->findChild<QAction*>(QStringLiteral("Molvane.ToggleViewAction"));
    QVERIFY(action);
    QVERIFY(dock->isVisible());
    QVERIFY(action->isChecked());

    action->trigger();
    // QTRY_VERIFY retries while events are processed, since hiding and showing take effect through
    // the event loop.
    QTRY_VERIFY(!dock->isVisible());
    QVERIFY(!action->isChecked());

    action->trigger();
    QTRY_VERIFY(dock->isVisible());
    QVERIFY(action->isChecked());
    // Showing the dock again must return it to the right-hand area rather than leave it floating.
    QCOMPARE(host->mainWindow->dockWidgetArea(dock), Qt::RightDockWidgetArea);
}

void TestTMolvanePlugin::withoutToolbarOnlyTheDock_data()
{
    // Each row leaves the host without a toolbar the plug-in can find: one renames the toolbar,
    // and the other removes it.
    QTest::addColumn<THostChange>("change");
    QTest::addRow("toolbar of another name") << THostChange([](TOzHost& aHost) {
        aHost.mainWindow->toolBar->setObjectName(QStringLiteral("File Toolbar"));
    });
    QTest::addRow("no toolbar") << THostChange([](TOzHost& aHost) {
        delete aHost.mainWindow->toolBar;
        // The member is cleared too, so that nothing later dereferences the deleted toolbar.
        aHost.mainWindow->toolBar = nullptr;
    });
}

void TestTMolvanePlugin::withoutToolbarOnlyTheDock()
{
    QFETCH(THostChange, change);
    change(*host);
    // Action counts are recorded for each remaining toolbar, so the test can show that the plug-in
    // added nothing to any of them.
    const QList<QToolBar*> toolBars = host->mainWindow->findChildren<QToolBar*>();
    QList<int> actionCounts;
    for (QToolBar* toolBar : toolBars)
        actionCounts << toolBar->actions().size();

    QVERIFY(loadPlugin());

    auto* dock = host->mainWindow->findChild<QDockWidget*>(QStringLiteral("Molvane.DockWidget"));
    QVERIFY(dock);
    QCOMPARE(host->mainWindow->dockWidgetArea(dock), Qt::RightDockWidgetArea);
    QCOMPARE(dock->widget()->objectName(), QStringLiteral("Molvane"));
    QVERIFY(!host->mainWindow->findChild<QAction*>(QStringLiteral("Molvane.ToggleViewAction")));
    // When no toolbar takes the toggle action, the action is left without its object name.
    QCOMPARE(dock->toggleViewAction()->objectName(), QString());
    for (int i = 0; i < toolBars.size(); ++i)
        QCOMPARE(toolBars.at(i)->actions().size(), actionCounts.at(i));
}

// A host main window that offers no "addDockWidget" of its own: the call cannot be made, and the
// dock is built and holds the panel but stands in no dock area; the toolbar gets its button.
void TestTMolvanePlugin::withoutAddDockWidgetTheDockIsNotPlaced()
{
    // Renaming the host window lets the plain QMainWindow below be the one found under the name
    // mainWindow.
    host->mainWindow->setObjectName(QStringLiteral("otherWindow"));
    QMainWindow window;
    window.setObjectName(QStringLiteral("mainWindow"));
    QToolBar* toolBar = window.addToolBar(QStringLiteral("Main Toolbar"));
    toolBar->setObjectName(QStringLiteral("Main Toolbar"));
    // The plug-in reaches addDockWidget through QMetaObject::invokeMethod, and QMainWindow
    // declares no such meta-method, so Qt prints this warning; ignoreMessage also fails the test
    // if the warning never comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                           "^QMetaObject::invokeMethod: No such method "
                                           "QMainWindow::addDockWidget\\(Qt::DockWidgetArea,QDockWidget\\*\\)")));

    QVERIFY(loadPlugin());

    auto* dock = window.findChild<QDockWidget*>(QStringLiteral("Molvane.DockWidget"));
    QVERIFY(dock);
    QCOMPARE(dock->parentWidget(), &window);
    // The dock is parented to the window but was never added to a dock area.
    QCOMPARE(window.dockWidgetArea(dock), Qt::NoDockWidgetArea);
    QCOMPARE(dock->widget()->objectName(), QStringLiteral("Molvane"));
    QVERIFY(!host->mainWindow->findChild<QDockWidget*>());
    // The toolbar was created empty, so exactly two actions means one separator followed by the
    // toggle action.
    QCOMPARE(toolBar->actions().size(), 2);
    QVERIFY(toolBar->actions().first()->isSeparator());
    QCOMPARE(toolBar->actions().last(), dock->toggleViewAction());
    QCOMPARE(toolBar->actions().last()->objectName(), QStringLiteral("Molvane.ToggleViewAction"));
}

void TestTMolvanePlugin::createsNothingWithoutUserInterface_data()
{
    QTest::addColumn<THostChange>("change");
    // The host sets the property anew for each test's host.
    QTest::addRow("headless") << THostChange([](TOzHost&) { qApp->setProperty("isHeadless", true); });
    // Covers a host that has no main window at all.
    QTest::addRow("no main window") << THostChange([](TOzHost& aHost) { aHost.mainWindow.reset(); });
    // A window under a different name is not taken as the host's main window.
    QTest::addRow("main window of another name") << THostChange([](TOzHost& aHost) {
        aHost.mainWindow->setObjectName(QStringLiteral("otherWindow"));
    });
}

void TestTMolvanePlugin::createsNothingWithoutUserInterface()
{
    QFETCH(THostChange, change);
    change(*host);
    // Counting every widget in the application shows that loading creates none, including ones
    // that belong to no window.
    const int widgetCount = QApplication::allWidgets().size();
    // The main window may already be gone in the no-main-window row, so its toolbar is read only
    // when the window exists.
    const int toolBarActions = host->mainWindow ? host->mainWindow->toolBar->actions().size() : 0;

    QVERIFY(loadPlugin());

    QCOMPARE(plugin->objectName(), QStringLiteral("Molvane"));
    QCOMPARE(QApplication::allWidgets().size(), widgetCount);
    for (QWidget* widget : QApplication::allWidgets()) {
        QVERIFY(!widget->objectName().startsWith(QLatin1String("Molvane")));
        QVERIFY(!qobject_cast<QDockWidget*>(widget));
    }
    if (host->mainWindow)
        QCOMPARE(host->mainWindow->toolBar->actions().size(), toolBarActions);
}

void TestTMolvanePlugin::placeRequests_data()
{
    // brokenMolecule picks which fixture file to drop, change reshapes the host, and placed says
    // whether items should reach the scene.
    QTest::addColumn<bool>("brokenMolecule");
    QTest::addColumn<THostChange>("change");
    QTest::addColumn<bool>("placed");

    const THostChange noChange = [](TOzHost&) {};
    QTest::addRow("scene takes the molecule") << false << noChange << true;
    QTest::addRow("scene refuses the record") << true << noChange << false;
    // Under another name the scene is not found, so placing fails even for a valid molecule.
    QTest::addRow("host without a scene") << false << THostChange([](TOzHost& aHost) {
        aHost.mainWindow->scene->setObjectName(QStringLiteral("otherScene"));
    }) << false;
}

void TestTMolvanePlugin::placeRequests()
{
    QFETCH(bool, brokenMolecule);
    QFETCH(THostChange, change);
    QFETCH(bool, placed);
    change(*host);
    QVERIFY(loadPlugin());
    const QString file = brokenMolecule ? brokenMoleculeFile : goodFile;
    // For example, the good file gives "Indexed good.sdf: 2 molecules" and the broken file gives
    // "Indexed broken.sdf: 1 molecules".
    const QString indexed = QStringLiteral("Indexed %1: %2 molecules")
                                .arg(QFileInfo(file).fileName())
                                .arg(brokenMolecule ? 1 : 2);
    QWidget* panel = panelShowing(file, indexed);
    QVERIFY(panel);
    auto* placeButton = panel->findChild<QPushButton*>(QStringLiteral("Molvane.PlaceButton"));
    // Once indexing is done a record is selected, so the place button must already be enabled.
    QVERIFY(placeButton->isEnabled());

    // Records every warning box raised while it is alive, so that the test can inspect the
    // warnings afterwards.
    TWarningCloser closer;
    QTest::mouseClick(placeButton, Qt::LeftButton);
    // Two clicks show that every request is acted on: two items, or two warnings.
    QTest::mouseClick(placeButton, Qt::LeftButton);

    const QList<WBaseGraphicsItem*> items = moleculeItems(host->mainWindow->scene);
    if (placed) {
        QCOMPARE(closer.warnings.size(), 0);
        QCOMPARE(items.size(), 2);
        for (const WBaseGraphicsItem* item : items)
            QCOMPARE(item->molecule.value("SdfData").toByteArray(), firstGoodRecord);
        return;
    }
    QCOMPARE(items.size(), 0);
    // One warning for each refused click.
    QCOMPARE(closer.warnings.size(), 2);
    for (const TWarning& warning : std::as_const(closer.warnings)) {
        QCOMPARE(warning.title, QStringLiteral("Molvane"));
        QCOMPARE(warning.text, QStringLiteral("Cannot place this molecule on the canvas."));
        QCOMPARE(warning.icon, QMessageBox::Warning);
        QCOMPARE(warning.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        // Each warning is parented to the host's main window.
        QCOMPARE(warning.parent, host->mainWindow.get());
    }
}

QTEST_MAIN(TestTMolvanePlugin)

#include "tst_tmolvaneplugin.moc"
