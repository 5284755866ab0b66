/*
 * Tests the TPlugin base class in-process: how its constructor finds the host's main window,
 * scene, view and undo stack by name and parentage, and how it follows the scene's signals. It
 * also checks what init accepts and how each accessor reads the stored metadata, as well as what
 * happens when the host dies before the plug-in. Further tests pin the object's binary face: the
 * meta-object, qt_metacast's answer for every interface identifier, and the virtual table
 * positions the host calls by. TProbePlugin exposes the protected wrapper fields, and
 * TRecordingPlugin logs which override a call reached. cleanup insists that no widget survives a
 * test, because the next constructor's look-ups would find it.
 */
#include "hostapplication.h"
#include "hostmainwindow.h"
#include "hostscene.h"
#include "hostservices.h"
#include "tplugin.h"

#include <QApplication>
#include <QGraphicsView>
#include <QGraphicsWidget>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QMetaMethod>
#include <QPointer>
#include <QStandardPaths>
#include <QTest>
#include <QUndoStack>

#include <cstddef>
#include <cstring>
#include <memory>

namespace {

// Makes the fields that subclasses see visible to the tests.
class TProbePlugin : public TPlugin
{
public:
    using TPlugin::activeItem;
    using TPlugin::headless;
    using TPlugin::mainScene;
    using TPlugin::mainView;
    using TPlugin::mainWindow;
    using TPlugin::metadata;
    using TPlugin::undoStack;

    // The last virtual operation that QObject itself declares; TPlugin's own follow it.
    static auto lastQObjectOperation() { return &TProbePlugin::disconnectNotify; }
};

// Overrides every operation and slot, so a test sees which of them a call reached.
class TRecordingPlugin : public TPlugin
{
public:
    // Every override appends its name to calls and returns an empty or false value, so the only
    // trace a call leaves is that log entry.
    QString name() const override
    {
        calls << "name";
        return {};
    }
    QString display_name() const override
    {
        calls << "display_name";
        return {};
    }
    QPair<int, int> version() const override
    {
        calls << "version";
        return {};
    }
    QUuid id() const override
    {
        calls << "id";
        return {};
    }
    // Returning false means init stores nothing here.
    bool init(const QJsonObject&) override
    {
        calls << "init";
        return false;
    }
    void setup() override { calls << "setup"; }
    QString trDescription() const override
    {
        calls << "trDescription";
        return {};
    }
    QVariantList commandLineOptions() const override
    {
        calls << "commandLineOptions";
        return {};
    }
    void applyCommandLineOption(const QString&, const QList<QString>&) override { calls << "applyCommandLineOption"; }
    bool canCreateGraphicsItem(int) const override
    {
        calls << "canCreateGraphicsItem";
        return false;
    }
    QGraphicsWidget* createGraphicsItem(int) const override
    {
        calls << "createGraphicsItem";
        return nullptr;
    }
    QGraphicsWidget* createTableGraphicsItem(int) const override
    {
        calls << "createTableGraphicsItem";
        return nullptr;
    }
    void updateGraphicsItemContextMenu(QMenu*, QGraphicsWidget*) override { calls << "updateGraphicsItemContextMenu"; }
    // Also keeps the item, so the signal test can check which pointer arrived.
    void onActiveItemChanged(QGraphicsWidget* aItem) override
    {
        calls << "onActiveItemChanged";
        activeItems << aItem;
    }
    void onFileOpened(const QString& filePath, int fileFormat) override
    {
        calls << "onFileOpened";
        openedFiles << qMakePair(filePath, fileFormat);
    }

    // Mutable because the const overrides also append to it.
    mutable QStringList calls;
    QList<QGraphicsWidget*> activeItems;
    QList<QPair<QString, int>> openedFiles;
};

// What the meta-object cast gives for a name: nothing, the object itself or its interface part.
enum TCastAnswer { NoAnswer, ObjectAnswer, InterfaceAnswer };

using TInterfaceCall = void (*)(IPlugin_v1_5&);
using THostChange = void (*)(WOzMainWindow&);

// The position of a virtual function in its class's virtual table, read from the pointer to
// member as the Itanium C++ ABI lays it out; -1 for a non-virtual function.
template <typename F>
int vtableSlot(F aMember)
{
    // Under this ABI a pointer to member function is two words: a function address or a vtable
    // offset, and a this-adjustment.
    struct
    {
        std::ptrdiff_t pointer;
        std::ptrdiff_t adjustment;
    } representation;
    // Fails to compile wherever a member function pointer has a different size, rather than
    // reading bytes that do not have this layout.
    static_assert(sizeof(F) == sizeof(representation), "not an Itanium pointer to member function");
    std::memcpy(&representation, &aMember, sizeof(representation));
#if defined(__arm__) || defined(__aarch64__)
    // On ARM the virtual flag is the low bit of the adjustment, because a code address there may
    // itself be odd; the pointer then holds the vtable offset in bytes.
    if (!(representation.adjustment & 1))
        return -1;
    return int(representation.pointer / std::ptrdiff_t(sizeof(void*)));
#else
    // Elsewhere a virtual member's pointer is its vtable byte offset plus one; for example, a
    // value of 17 with 8-byte pointers gives (17 - 1) / 8 = slot 2.
    if (!(representation.pointer & 1))
        return -1;
    return int((representation.pointer - 1) / std::ptrdiff_t(sizeof(void*)));
#endif
}

// Stops the run with qFatal on malformed JSON, so a mistyped row fails loudly instead of quietly
// testing an empty object.
QJsonObject jsonObject(const QByteArray& aJson)
{
    QJsonParseError error;
    const QJsonObject object = QJsonDocument::fromJson(aJson, &error).object();
    if (error.error != QJsonParseError::NoError)
        qFatal("bad JSON in a test row: %s", qPrintable(error.errorString()));
    return object;
}

// aKeys plus the one dependency that init accepts.
QJsonObject acceptedMetadata(const QByteArray& aKeys = "{}")
{
    // Any dependencies given in aKeys are overwritten by the single Qt entry that makes init
    // succeed.
    QJsonObject metadata = jsonObject(aKeys);
    const QJsonObject qt{{"name", "Qt"}, {"version", QJsonArray{6, 8}}};
    metadata.insert(QStringLiteral("dependencies"), QJsonArray{qt});
    return metadata;
}

// Maps a row's accessor name to a call, so one data-driven test can cover every accessor; version
// becomes a two-element list so it compares with the rows' lists.
QVariant accessorValue(const TPlugin& aPlugin, const QString& aAccessor)
{
    if (aAccessor == QLatin1String("name"))
        return aPlugin.name();
    if (aAccessor == QLatin1String("display_name"))
        return aPlugin.display_name();
    if (aAccessor == QLatin1String("version"))
        return QVariantList{aPlugin.version().first, aPlugin.version().second};
    if (aAccessor == QLatin1String("id"))
        return aPlugin.id();
    if (aAccessor == QLatin1String("commandLineOptions"))
        return aPlugin.commandLineOptions();
    if (aAccessor == QLatin1String("pluginPath"))
        return aPlugin.pluginPath();
    // An unknown accessor name is a mistake in a row, so the run stops with qFatal.
    qFatal("unknown accessor %s", qPrintable(aAccessor));
}

} // namespace

// Function pointer types must be registered before they can travel as QTest data columns.
Q_DECLARE_METATYPE(TInterfaceCall)
Q_DECLARE_METATYPE(THostChange)

class TestTPlugin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void constructorFindsHostObjects_data();
    void constructorFindsHostObjects();
    void mainWindowSearchPassesOverOtherWidgetsOfThatName();
    void withoutMainWindowEverythingStaysNull();
    void headlessFollowsApplicationProperty_data();
    void headlessFollowsApplicationProperty();
    void activeItemFollowsScene();
    void sceneSignalsReachSubclassOverrides();
    void withoutSceneNoSlotIsCalled();

    void initChecksQtDependency_data();
    void initChecksQtDependency();
    void laterInitReplacesOnlyOnSuccess();
    void accessorsAreEmptyBeforeInit();
    void accessorsAfterInit_data();
    void accessorsAfterInit();
    void displayNameBase_data();
    void displayNameBase();
    void descriptionFollowsInterfaceLanguage_data();
    void descriptionFollowsInterfaceLanguage();
    void hostObjectsDestroyedBeforeThePlugin();
    void workPathAsksHostUtilities();

    void metaCastAnswersEveryIdentifier_data();
    void metaCastAnswersEveryIdentifier();
    void qobjectCastReachesEveryVersion();
    void metaObjectOffersTwoSlots();
    void interfaceOperationsKeepHostOrder_data();
    void interfaceOperationsKeepHostOrder();
    void pluginOperationsFollowQObjectInOrder();
    void interfaceCallsReachOverrides_data();
    void interfaceCallsReachOverrides();
    void defaultOperationsDoNothing();
    void deleteThroughInterface();
};

void TestTPlugin::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("MolvaneTests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_tplugin"));
}

void TestTPlugin::cleanup()
{
    // Each test builds its own host; none may be left for the next one's look-ups to find.
    QVERIFY(QApplication::allWidgets().isEmpty());
    // Clears the property so a headless row does not carry over into the next test's constructor.
    qApp->setProperty("isHeadless", QVariant());
}

void TestTPlugin::constructorFindsHostObjects_data()
{
    QTest::addColumn<THostChange>("change");
    QTest::addColumn<bool>("sceneFound");
    QTest::addColumn<bool>("viewFound");
    QTest::addColumn<bool>("undoStackFound");

    // Each row alters the host before the plug-in is built, and states which of the scene, view
    // and undo stack the constructor should still find.
    QTest::addRow("complete host") << THostChange([](WOzMainWindow&) {}) << true << true << true;
    // The scene is still found two levels below the window, so the search runs through all
    // descendants.
    QTest::addRow("scene deeper below the window")
        << THostChange([](WOzMainWindow& aWindow) { aWindow.scene->setParent(new QObject(aWindow.toolsManager)); })
        << true << true << true;
    // Moved beside the scene, the undo stack is no longer found, so it is looked for under the
    // scene.
    QTest::addRow("undo stack beside the scene")
        << THostChange([](WOzMainWindow& aWindow) { aWindow.scene->undoStack->setParent(&aWindow); }) << true
        << true << false;
    // Under another name the scene is not found, and neither is the undo stack that lies under it.
    QTest::addRow("scene of another name")
        << THostChange([](WOzMainWindow& aWindow) { aWindow.scene->setObjectName(QStringLiteral("MainScene")); })
        << false << true << false;
    // Renaming only the view loses the view and nothing else.
    QTest::addRow("view of another name")
        << THostChange([](WOzMainWindow& aWindow) { aWindow.view->setObjectName(QStringLiteral("mainview")); })
        << true << false << true;
}

void TestTPlugin::constructorFindsHostObjects()
{
    QFETCH(THostChange, change);
    QFETCH(bool, sceneFound);
    QFETCH(bool, viewFound);
    QFETCH(bool, undoStackFound);
    TOzHost host(*qApp);
    WOzMainWindow& window = *host.mainWindow;
    change(window);

    // Built after the change, since the look-ups happen while the plug-in is constructed.
    TProbePlugin plugin;

    QCOMPARE(plugin.parent(), qApp);
    QCOMPARE(plugin.mainWindow.object, &window);
    QCOMPARE(plugin.mainScene.object, sceneFound ? window.scene : nullptr);
    QCOMPARE(plugin.mainView.object, viewFound ? window.view : nullptr);
    QCOMPARE(plugin.undoStack.object, undoStackFound ? window.scene->undoStack : nullptr);
    // No item is active until the scene signals one.
    QCOMPARE(plugin.activeItem.object, nullptr);
    // The metadata stays empty until init accepts some.
    QVERIFY(plugin.metadata.isEmpty());
}

void TestTPlugin::mainWindowSearchPassesOverOtherWidgetsOfThatName()
{
    const QString name = QStringLiteral("mainWindow");
    // Parent of every widget made here, so all of them are deleted when the test ends and cleanup
    // finds none.
    QWidget holder;
    (new QWidget(&holder))->setObjectName(name);
    // allWidgets() lists the widgets in hash order, not in the order of creation. Add decoys and
    // main windows, each new window replacing the last, until a decoy is listed before the
    // window, so that the search has to pass one over. Old windows stay alive, lest a new one
    // reuse an address whose hash keeps it at the front.
    QMainWindow* window = nullptr;
    // True when the first widget listed under that name is not the current window, that is, when a
    // decoy comes first.
    const auto decoyListedFirst = [&] {
        for (QWidget* widget : QApplication::allWidgets()) {
            if (widget->objectName() == name)
                return widget != window;
        }
        return false;
    };
    // The loop is bounded at 100 attempts, after which the check below fails instead of the test
    // spinning.
    for (int attempt = 0; attempt < 100 && (!window || !decoyListedFirst()); ++attempt) {
        // Renaming the old window leaves only the newest one named mainWindow.
        if (window)
            window->setObjectName(QStringLiteral("replacedWindow"));
        (new QWidget(&holder))->setObjectName(name);
        window = new QMainWindow(&holder);
        window->setObjectName(name);
    }
    QVERIFY(decoyListedFirst());

    TProbePlugin plugin;

    // The decoys carry the right name but are not main windows, so the plug-in must have kept
    // searching until it reached the real window.
    QCOMPARE(plugin.mainWindow.object, window);
}

void TestTPlugin::withoutMainWindowEverythingStaysNull()
{
    // A main window under another name, as a host may have, is not the host's main window.
    QMainWindow other;
    // The lookup name differs only in case, and this window is still not taken.
    other.setObjectName(QStringLiteral("MainWindow"));

    TProbePlugin plugin;

    QCOMPARE(plugin.mainWindow.object, nullptr);
    QCOMPARE(plugin.mainScene.object, nullptr);
    QCOMPARE(plugin.mainView.object, nullptr);
    QCOMPARE(plugin.undoStack.object, nullptr);
    // With no main window the interface language falls back to English.
    QCOMPARE(plugin.uiLanguage(), QStringLiteral("en"));
}

void TestTPlugin::headlessFollowsApplicationProperty_data()
{
    QTest::addColumn<QVariant>("property");
    QTest::addColumn<bool>("headless");

    // Only a true value makes the plug-in headless; a false or absent property does not.
    QTest::addRow("set") << QVariant(true) << true;
    QTest::addRow("cleared") << QVariant(false) << false;
    QTest::addRow("absent") << QVariant() << false;
}

void TestTPlugin::headlessFollowsApplicationProperty()
{
    QFETCH(QVariant, property);
    QFETCH(bool, headless);
    // Set before the plug-in is built, since its headless field is checked right after
    // construction.
    qApp->setProperty("isHeadless", property);

    TProbePlugin plugin;

    QCOMPARE(plugin.headless, headless);
}

void TestTPlugin::activeItemFollowsScene()
{
    TOzHost host(*qApp);
    TProbePlugin plugin;
    QGraphicsWidget item;

    // Emitting the scene's signal directly updates the wrapper, and a null item clears it again.
    Q_EMIT host.mainWindow->scene->activeItemChanged(&item);
    QCOMPARE(plugin.activeItem.object, &item);

    Q_EMIT host.mainWindow->scene->activeItemChanged(nullptr);
    QCOMPARE(plugin.activeItem.object, nullptr);
}

void TestTPlugin::sceneSignalsReachSubclassOverrides()
{
    TOzHost host(*qApp);
    TRecordingPlugin plugin;
    QGraphicsWidget item;

    Q_EMIT host.mainWindow->scene->activeItemChanged(&item);
    // The file path and the format number must reach the override unchanged.
    Q_EMIT host.mainWindow->scene->fileOpened(QStringLiteral("/data/sample.ozm"), 3);

    QCOMPARE(plugin.activeItems, QList<QGraphicsWidget*>{&item});
    QCOMPARE(plugin.openedFiles, (QList<QPair<QString, int>>{{QStringLiteral("/data/sample.ozm"), 3}}));
}

void TestTPlugin::withoutSceneNoSlotIsCalled()
{
    TOzHost host(*qApp);
    WOzMainScene* scene = host.mainWindow->scene;
    // Renamed before the plug-in exists, so the constructor finds no scene to connect to.
    scene->setObjectName(QStringLiteral("otherScene"));
    TRecordingPlugin plugin;
    QGraphicsWidget item;

    Q_EMIT scene->activeItemChanged(&item);
    Q_EMIT scene->fileOpened(QStringLiteral("/data/sample.ozm"), 3);

    QVERIFY(plugin.calls.isEmpty());
    // disconnect returning false proves that no connection at all was made from the scene to the
    // plug-in.
    QVERIFY(!QObject::disconnect(scene, nullptr, &plugin, nullptr));
}

void TestTPlugin::initChecksQtDependency_data()
{
    // Each row is a JSON dependencies value, or empty when the key should be left out, together
    // with whether init accepts it.
    QTest::addColumn<QByteArray>("dependencies");
    QTest::addColumn<bool>("accepted");

    QTest::addRow("Qt 6.8") << QByteArray(R"([{"name": "Qt", "version": [6, 8]}])") << true;
    // The dependency name is matched without regard to case, and entries before it that are not
    // objects or lack a string name are skipped.
    QTest::addRow("lower case") << QByteArray(R"([{"name": "qt", "version": [6, 8]}])") << true;
    QTest::addRow("mixed case after another entry")
        << QByteArray(R"([{"name": "Ozmira", "version": [6, 3, 11288]}, {"name": "qT", "version": [6, 8]}])")
        << true;
    QTest::addRow("after entries that are no objects")
        << QByteArray(R"(["Qt", 68, {"name": 6}, {"name": "Qt", "version": [6, 8]}])") << true;
    // Only the first two version numbers count, so a patch number changes nothing.
    QTest::addRow("patch version ignored") << QByteArray(R"([{"name": "Qt", "version": [6, 8, 2]}])") << true;
    QTest::addRow("6.7") << QByteArray(R"([{"name": "Qt", "version": [6, 7]}])") << false;
    // Both major and minor must be present as whole numbers; strings, fractions or a missing
    // version make init refuse.
    QTest::addRow("major only") << QByteArray(R"([{"name": "Qt", "version": [6]}])") << false;
    QTest::addRow("5.8") << QByteArray(R"([{"name": "Qt", "version": [5, 8]}])") << false;
    QTest::addRow("numbers as strings") << QByteArray(R"([{"name": "Qt", "version": ["6", "8"]}])") << false;
    QTest::addRow("fractional minor") << QByteArray(R"([{"name": "Qt", "version": [6, 8.5]}])") << false;
    QTest::addRow("no version") << QByteArray(R"([{"name": "Qt"}])") << false;
    // The first entry named Qt decides, even if a later one would pass.
    QTest::addRow("first qt entry counts")
        << QByteArray(R"([{"name": "Qt", "version": [6, 7]}, {"name": "qt", "version": [6, 8]}])") << false;
    // The name must be exactly Qt; a longer name is another dependency.
    QTest::addRow("Qt6 is another name") << QByteArray(R"([{"name": "Qt6", "version": [6, 8]}])") << false;
    QTest::addRow("empty array") << QByteArray("[]") << false;
    // An empty QByteArray parses to a null document, so no dependencies key is inserted at all.
    QTest::addRow("no dependencies") << QByteArray() << false;
    // A single object is refused; dependencies must be an array.
    QTest::addRow("not an array") << QByteArray(R"({"name": "Qt", "version": [6, 8]})") << false;
}

void TestTPlugin::initChecksQtDependency()
{
    QFETCH(QByteArray, dependencies);
    QFETCH(bool, accepted);
    QJsonObject metadata = jsonObject(R"({"name": "Molvane"})");
    const QJsonDocument document = QJsonDocument::fromJson(dependencies);
    // Non-null documents go in as an array or an object, so the not-an-array row really stores an
    // object.
    if (!document.isNull())
        metadata.insert(QStringLiteral("dependencies"),
                        document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object()));
    TProbePlugin plugin;
    // A known starting name shows whether init renamed the object.
    plugin.setObjectName(QStringLiteral("unnamed"));

    QCOMPARE(plugin.init(metadata), accepted);

    // On refusal both the stored metadata and the object name are left as they were.
    QCOMPARE(plugin.metadata, accepted ? metadata : QJsonObject());
    QCOMPARE(plugin.name(), accepted ? QStringLiteral("Molvane") : QString());
    QCOMPARE(plugin.objectName(), accepted ? QStringLiteral("Molvane") : QStringLiteral("unnamed"));
}

void TestTPlugin::laterInitReplacesOnlyOnSuccess()
{
    TProbePlugin plugin;
    QVERIFY(plugin.init(acceptedMetadata(R"({"name": "First", "display_name": "First panel"})")));

    // The second init replaces the whole object: display_name falls back to the new name instead
    // of keeping "First panel".
    QVERIFY(plugin.init(acceptedMetadata(R"({"name": "Second"})")));
    QCOMPARE(plugin.objectName(), QStringLiteral("Second"));
    QCOMPARE(plugin.display_name(), QStringLiteral("Second"));

    // This metadata has no Qt dependency, so init refuses it and the second metadata stays in
    // place.
    QVERIFY(!plugin.init(jsonObject(R"({"name": "Third"})")));
    QCOMPARE(plugin.objectName(), QStringLiteral("Second"));
    QCOMPARE(plugin.metadata, acceptedMetadata(R"({"name": "Second"})"));
}

void TestTPlugin::accessorsAreEmptyBeforeInit()
{
    TProbePlugin plugin;

    QCOMPARE(plugin.name(), QString());
    QCOMPARE(plugin.display_name(), QString());
    QCOMPARE(plugin.display_name_base(), QString());
    // Before init the version is (0, 0) and the id is a null QUuid.
    QCOMPARE(plugin.version(), qMakePair(0, 0));
    QCOMPARE(plugin.id(), QUuid());
    QCOMPARE(plugin.trDescription(), QString());
    QCOMPARE(plugin.commandLineOptions(), QVariantList());
    QCOMPARE(plugin.pluginPath(), QString());
}

void TestTPlugin::accessorsAfterInit_data()
{
    QTest::addColumn<QByteArray>("keys");
    QTest::addColumn<QString>("accessor");
    QTest::addColumn<QVariant>("expected");

    // The same id, written braced or bare and in either case, must parse to this value.
    const QUuid uuid(QStringLiteral("{6F1C2B4A-39D7-4E51-9A0B-2C8E7D6F5A41}"));

    QTest::addRow("name") << QByteArray(R"({"name": "Molvane"})") << "name" << QVariant("Molvane");
    // A non-string name reads as empty rather than converted.
    QTest::addRow("name not a string") << QByteArray(R"({"name": 7})") << "name" << QVariant(QString());
    QTest::addRow("display_name") << QByteArray(R"({"name": "Molvane", "display_name": "Molvane browser"})")
                                  << "display_name" << QVariant("Molvane browser");
    // With no display_name the name is used; a display_name that is not a string reads as empty
    // with no fallback.
    QTest::addRow("display_name absent") << QByteArray(R"({"name": "Molvane"})") << "display_name"
                                         << QVariant("Molvane");
    QTest::addRow("display_name not a string") << QByteArray(R"({"name": "Molvane", "display_name": 1})")
                                               << "display_name" << QVariant(QString());
    // Only major and minor are returned, so the build number is dropped, a lone major gets minor 0
    // and strings give (0, 0).
    QTest::addRow("version with build number") << QByteArray(R"({"version": [1, 0, 12098]})") << "version"
                                                << QVariant(QVariantList{1, 0});
    QTest::addRow("version major only") << QByteArray(R"({"version": [2]})") << "version"
                                        << QVariant(QVariantList{2, 0});
    QTest::addRow("version as strings") << QByteArray(R"({"version": ["1", "2"]})") << "version"
                                        << QVariant(QVariantList{0, 0});
    QTest::addRow("id braced upper case") << QByteArray(R"({"id": "{6F1C2B4A-39D7-4E51-9A0B-2C8E7D6F5A41}"})")
                                          << "id" << QVariant(uuid);
    QTest::addRow("id without braces") << QByteArray(R"({"id": "6f1c2b4a-39d7-4e51-9a0b-2c8e7d6f5a41"})") << "id"
                                       << QVariant(uuid);
    // Text that does not parse as a uuid gives a null QUuid.
    QTest::addRow("id not a uuid") << QByteArray(R"({"id": "molvane"})") << "id" << QVariant(QUuid());
    // The option list comes back as variants as it stands, with objects becoming maps and strings
    // staying strings.
    QTest::addRow("command line options")
        << QByteArray(R"({"command_line_options": [{"name": "sdf", "values": 1}, "quiet"]})")
        << "commandLineOptions"
        << QVariant(QVariantList{QVariantMap{{"name", "sdf"}, {"values", 1}}, QStringLiteral("quiet")});
    QTest::addRow("no command line options") << QByteArray("{}") << "commandLineOptions"
                                             << QVariant(QVariantList());
    // The location key, when present, is what pluginPath returns.
    QTest::addRow("location") << QByteArray(R"({"location": "/opt/ozmira/plugins/libmolvane.so"})") << "pluginPath"
                              << QVariant("/opt/ozmira/plugins/libmolvane.so");
    QTest::addRow("no location") << QByteArray("{}") << "pluginPath" << QVariant(QString());
}

void TestTPlugin::accessorsAfterInit()
{
    QFETCH(QByteArray, keys);
    QFETCH(QString, accessor);
    QFETCH(QVariant, expected);
    TProbePlugin plugin;

    QVERIFY(plugin.init(acceptedMetadata(keys)));

    QCOMPARE(accessorValue(plugin, accessor), expected);
}

void TestTPlugin::displayNameBase_data()
{
    QTest::addColumn<QByteArray>("keys");
    QTest::addColumn<QString>("base");

    // The j delimiter is needed because these values contain a parenthesis followed by a quote,
    // which would end a plain raw string.
    QTest::addRow("word and remark") << QByteArray(R"j({"display_name": "Molvane (preview)"})j") << "Molvane";
    QTest::addRow("no remark, trimmed") << QByteArray(R"j({"display_name": "  SDF browser\t"})j") << "SDF browser";
    // The text is cut at the first parenthesis and then trimmed, so "A (b) (c)" gives "A" and
    // "(beta)" gives nothing.
    QTest::addRow("cut at the first parenthesis") << QByteArray(R"j({"display_name": "A (b) (c)"})j") << "A";
    QTest::addRow("remark only") << QByteArray(R"j({"display_name": "(beta)"})j") << "";
    // A present but empty display_name gives an empty base, without falling back to the name.
    QTest::addRow("empty") << QByteArray(R"j({"name": "Molvane", "display_name": ""})j") << "";
    // With no display_name the base comes from the name, cut the same way.
    QTest::addRow("from the name") << QByteArray(R"j({"name": "Molvane (dev)"})j") << "Molvane";
}

void TestTPlugin::displayNameBase()
{
    QFETCH(QByteArray, keys);
    QFETCH(QString, base);
    TProbePlugin plugin;

    QVERIFY(plugin.init(acceptedMetadata(keys)));

    QCOMPARE(plugin.display_name_base(), base);
}

void TestTPlugin::descriptionFollowsInterfaceLanguage_data()
{
    QTest::addColumn<bool>("withMainWindow");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QByteArray>("keys");
    QTest::addColumn<QString>("uiLanguage");
    QTest::addColumn<QString>("description");

    // Descriptions are keyed by language code; the chosen text depends on the window's language,
    // with English as the fallback.
    const QByteArray bothLanguages = R"({"description": {"en": "Browse", "de": "Durchsuchen"}})";
    QTest::addRow("interface language") << true << "de" << bothLanguages << "de" << "Durchsuchen";
    // An empty text counts as missing, so the English one is used.
    QTest::addRow("empty text falls back to English")
        << true << "de" << QByteArray(R"({"description": {"en": "Browse", "de": ""}})") << "de" << "Browse";
    QTest::addRow("language without text") << true << "fr" << bothLanguages << "fr" << "Browse";
    // An empty window language becomes "en", so the entry under the empty key is never chosen.
    QTest::addRow("language unset") << true << ""
                                    << QByteArray(R"({"description": {"": "Unnamed", "en": "Browse"}})") << "en"
                                    << "Browse";
    // With no text in either the chosen language or English, the description is empty.
    QTest::addRow("no English text either") << true << "fr" << QByteArray(R"({"description": {"de": "x"}})") << "fr"
                                            << "";
    QTest::addRow("description not an object") << true << "en" << QByteArray(R"({"description": "Browse"})") << "en"
                                               << "";
    // With no main window the language is "en", whatever the description holds.
    QTest::addRow("no main window") << false << "de" << bothLanguages << "en" << "Browse";
}

void TestTPlugin::descriptionFollowsInterfaceLanguage()
{
    QFETCH(bool, withMainWindow);
    QFETCH(QString, language);
    QFETCH(QByteArray, keys);
    QFETCH(QString, uiLanguage);
    QFETCH(QString, description);
    std::unique_ptr<TOzHost> host;
    if (withMainWindow) {
        host = std::make_unique<TOzHost>(*qApp);
        // The plug-in takes the interface language from this field of the main window.
        host->mainWindow->language = language;
    }
    TProbePlugin plugin;
    QVERIFY(plugin.init(acceptedMetadata(keys)));

    QCOMPARE(plugin.uiLanguage(), uiLanguage);
    QCOMPARE(plugin.trDescription(), description);
}

// The plug-in object is a child of the application object, so at every shutdown it outlives the
// main window with everything below it; what it reaches through its wrappers then is gone.
void TestTPlugin::hostObjectsDestroyedBeforeThePlugin()
{
    auto host = std::make_unique<TOzHost>(*qApp);
    host->mainWindow->language = QStringLiteral("de");
    // addItem hands ownership to the scene, so the item is deleted together with the window.
    auto* item = new QGraphicsWidget;
    host->mainWindow->scene->addItem(item);
    TProbePlugin plugin;
    QVERIFY(plugin.init(acceptedMetadata(R"({"description": {"en": "Browse", "de": "Durchsuchen"}})")));
    Q_EMIT host->mainWindow->scene->activeItemChanged(item);
    QCOMPARE(plugin.activeItem.object, item);
    QCOMPARE(plugin.trDescription(), QStringLiteral("Durchsuchen"));

    // Destroys the window, and with it the scene, view, undo stack and item, while the plug-in
    // lives on.
    host->mainWindow.reset();

    // Each wrapper now reads null, and the language and description fall back to English.
    QCOMPARE(plugin.uiLanguage(), QStringLiteral("en"));
    QCOMPARE(plugin.trDescription(), QStringLiteral("Browse"));
    QCOMPARE(plugin.mainWindow.object, nullptr);
    QCOMPARE(plugin.mainScene.object, nullptr);
    QCOMPARE(plugin.mainView.object, nullptr);
    QCOMPARE(plugin.undoStack.object, nullptr);
    QCOMPARE(plugin.activeItem.object, nullptr);
}

void TestTPlugin::workPathAsksHostUtilities()
{
    // The utilities object is looked up once per process, at the first workPath of any test, so
    // the host has to stand before that; its services outlive the host's window.
    TOzHost host(*qApp);
    auto* utilities = qApp->findChild<THostUtilsProxy*>(QStringLiteral("utilsProxy"));
    QVERIFY(utilities);
    // The expected path comes from the utilities object itself; the log is then cleared, so only
    // the plug-in's own call is counted.
    const QString expected = utilities->Utils_Main_workPath(QStringLiteral("molvane"));
    utilities->callLog.clear();
    TProbePlugin plugin;

    QCOMPARE(plugin.workPath(QStringLiteral("molvane")), expected);
    // Exactly one call, carrying the given name, shows the plug-in forwards the request without
    // building the path itself.
    QCOMPARE(utilities->callLog.calls.size(), 1);
    QCOMPARE(utilities->callLog.calls.first().arguments, QVariantList{QStringLiteral("molvane")});
}

void TestTPlugin::metaCastAnswersEveryIdentifier_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("answer");

    // A null name gets no answer, and TPlugin and QObject give the object itself.
    QTest::addRow("null") << QByteArray() << int(NoAnswer);
    QTest::addRow("class name") << QByteArray("TPlugin") << int(ObjectAnswer);
    QTest::addRow("interface class name") << QByteArray("IPlugin_v1_5") << int(InterfaceAnswer);
    // Every identifier from 1.0 to 1.5 gives the interface part, since the object answers for each
    // older version.
    for (const char* version : {"1.0", "1.1", "1.2", "1.3", "1.4", "1.5"}) {
        QTest::addRow("identifier %s", version)
            << "com.quorvel.ozmira.IPlugin/" + QByteArray(version) << int(InterfaceAnswer);
    }
    QTest::addRow("QObject") << QByteArray("QObject") << int(ObjectAnswer);
    // Only the newest interface class name answers; an older class name, another prefix or a later
    // version gets nothing.
    QTest::addRow("older interface class name") << QByteArray("IPlugin_v1_4") << int(NoAnswer);
    QTest::addRow("identifier of another prefix") << QByteArray("org.example.IPlugin/1.0") << int(NoAnswer);
    QTest::addRow("identifier of a later version") << QByteArray("com.quorvel.ozmira.IPlugin/1.6") << int(NoAnswer);
}

void TestTPlugin::metaCastAnswersEveryIdentifier()
{
    QFETCH(QByteArray, name);
    QFETCH(int, answer);
    TPlugin plugin;
    // Indexed by TCastAnswer, so each row's int picks the pointer it expects.
    void* const answers[] = {nullptr, static_cast<QObject*>(&plugin), static_cast<IPlugin_v1_5*>(&plugin)};
    // The interface part must lie apart from the object's start, or the rows could not tell them.
    QVERIFY(answers[1] != answers[2]);

    // A null QByteArray is passed as a null char pointer, the case qt_metacast sees when called
    // with no name.
    QCOMPARE(plugin.qt_metacast(name.isNull() ? nullptr : name.constData()), answers[answer]);
}

void TestTPlugin::qobjectCastReachesEveryVersion()
{
    TPlugin plugin;
    QObject* object = &plugin;

    // Pins each interface type's identifier, so a cast by any version asks for the string in the
    // rows above.
    QCOMPARE(qobject_interface_iid<IPlugin*>(), "com.quorvel.ozmira.IPlugin/1.0");
    QCOMPARE(qobject_interface_iid<IPlugin_v1_1*>(), "com.quorvel.ozmira.IPlugin/1.1");
    QCOMPARE(qobject_interface_iid<IPlugin_v1_2*>(), "com.quorvel.ozmira.IPlugin/1.2");
    QCOMPARE(qobject_interface_iid<IPlugin_v1_3*>(), "com.quorvel.ozmira.IPlugin/1.3");
    QCOMPARE(qobject_interface_iid<IPlugin_v1_4*>(), "com.quorvel.ozmira.IPlugin/1.4");
    QCOMPARE(qobject_interface_iid<IPlugin_v1_5*>(), "com.quorvel.ozmira.IPlugin/1.5");
    // A cast to every version must give that version's base part of the same object.
    QCOMPARE(qobject_cast<IPlugin*>(object), static_cast<IPlugin*>(&plugin));
    QCOMPARE(qobject_cast<IPlugin_v1_1*>(object), static_cast<IPlugin_v1_1*>(&plugin));
    QCOMPARE(qobject_cast<IPlugin_v1_2*>(object), static_cast<IPlugin_v1_2*>(&plugin));
    QCOMPARE(qobject_cast<IPlugin_v1_3*>(object), static_cast<IPlugin_v1_3*>(&plugin));
    QCOMPARE(qobject_cast<IPlugin_v1_4*>(object), static_cast<IPlugin_v1_4*>(&plugin));
    QCOMPARE(qobject_cast<IPlugin_v1_5*>(object), static_cast<IPlugin_v1_5*>(&plugin));
}

void TestTPlugin::metaObjectOffersTwoSlots()
{
    const QMetaObject& meta = TPlugin::staticMetaObject;

    QCOMPARE(meta.className(), "TPlugin");
    QCOMPARE(meta.superClass(), &QObject::staticMetaObject);
    // TPlugin adds no properties of its own.
    QCOMPARE(meta.propertyCount(), meta.propertyOffset());
    // TPlugin adds exactly two methods, the slots checked next, in this order.
    QCOMPARE(meta.methodCount() - meta.methodOffset(), 2);
    const QMetaMethod activeItemChanged = meta.method(meta.methodOffset());
    const QMetaMethod fileOpened = meta.method(meta.methodOffset() + 1);
    QCOMPARE(activeItemChanged.methodSignature(), "onActiveItemChanged(QGraphicsWidget*)");
    // The parameter names are part of the meta-object and are compared as well.
    QCOMPARE(activeItemChanged.parameterNames(), QList<QByteArray>{"aItem"});
    QCOMPARE(fileOpened.methodSignature(), "onFileOpened(QString,int)");
    QCOMPARE(fileOpened.parameterNames(), (QList<QByteArray>{"filePath", "fileFormat"}));
    // Both are public slots, so the scene's signals can be connected to them.
    for (const QMetaMethod& slot : {activeItemChanged, fileOpened}) {
        QCOMPARE(slot.methodType(), QMetaMethod::Slot);
        QCOMPARE(slot.access(), QMetaMethod::Public);
    }
}

void TestTPlugin::interfaceOperationsKeepHostOrder_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("expected");

    // The host calls by these positions; the destructor's two entries come first.
    QTest::addRow("name") << vtableSlot(&IPlugin_v1_5::name) << 2;
    // The positions are fixed by the host and differ from TPlugin's declaration order, which the
    // next test pins separately.
    QTest::addRow("version") << vtableSlot(&IPlugin_v1_5::version) << 3;
    QTest::addRow("trDescription") << vtableSlot(&IPlugin_v1_5::trDescription) << 4;
    QTest::addRow("init") << vtableSlot(&IPlugin_v1_5::init) << 5;
    QTest::addRow("setup") << vtableSlot(&IPlugin_v1_5::setup) << 6;
    QTest::addRow("commandLineOptions") << vtableSlot(&IPlugin_v1_5::commandLineOptions) << 7;
    QTest::addRow("applyCommandLineOption") << vtableSlot(&IPlugin_v1_5::applyCommandLineOption) << 8;
    QTest::addRow("id") << vtableSlot(&IPlugin_v1_5::id) << 9;
    QTest::addRow("canCreateGraphicsItem") << vtableSlot(&IPlugin_v1_5::canCreateGraphicsItem) << 10;
    QTest::addRow("createGraphicsItem") << vtableSlot(&IPlugin_v1_5::createGraphicsItem) << 11;
    QTest::addRow("createTableGraphicsItem") << vtableSlot(&IPlugin_v1_5::createTableGraphicsItem) << 12;
    QTest::addRow("display_name") << vtableSlot(&IPlugin_v1_5::display_name) << 13;
    QTest::addRow("updateGraphicsItemContextMenu") << vtableSlot(&IPlugin_v1_5::updateGraphicsItemContextMenu)
                                                   << 14;
}

void TestTPlugin::interfaceOperationsKeepHostOrder()
{
    QFETCH(int, slot);
    QFETCH(int, expected);

    // A mismatch means the host would call a different operation than it asks for.
    QCOMPARE(slot, expected);
}

void TestTPlugin::pluginOperationsFollowQObjectInOrder()
{
    // TPlugin's own virtual functions start right after QObject's last one.
    const int first = vtableSlot(TProbePlugin::lastQObjectOperation()) + 1;
    // For example, if disconnectNotify sits at slot 13, then name must be 14 and onFileOpened 28.
    const QList<int> slots = {
        vtableSlot(&TPlugin::name),
        vtableSlot(&TPlugin::display_name),
        vtableSlot(&TPlugin::version),
        vtableSlot(&TPlugin::id),
        vtableSlot(&TPlugin::init),
        vtableSlot(&TPlugin::setup),
        vtableSlot(&TPlugin::trDescription),
        vtableSlot(&TPlugin::commandLineOptions),
        vtableSlot(&TPlugin::applyCommandLineOption),
        vtableSlot(&TPlugin::canCreateGraphicsItem),
        vtableSlot(&TPlugin::createGraphicsItem),
        vtableSlot(&TPlugin::createTableGraphicsItem),
        vtableSlot(&TPlugin::updateGraphicsItemContextMenu),
        vtableSlot(&TPlugin::onActiveItemChanged),
        vtableSlot(&TPlugin::onFileOpened),
    };
    QList<int> expected;
    for (int index = 0; index < slots.size(); ++index)
        expected << first + index;

    QCOMPARE(slots, expected);
    // display_name_base is not virtual, so it takes no slot.
    QCOMPARE(vtableSlot(&TPlugin::display_name_base), -1);
}

void TestTPlugin::interfaceCallsReachOverrides_data()
{
    QTest::addColumn<TInterfaceCall>("call");
    QTest::addColumn<QString>("operation");

    // Each row calls one operation through the interface with harmless arguments and names the
    // override it should reach.
    QTest::addRow("name") << TInterfaceCall([](IPlugin_v1_5& aPlugin) { aPlugin.name(); }) << "name";
    QTest::addRow("version") << TInterfaceCall([](IPlugin_v1_5& aPlugin) { aPlugin.version(); }) << "version";
    QTest::addRow("trDescription") << TInterfaceCall([](IPlugin_v1_5& aPlugin) { aPlugin.trDescription(); })
                                   << "trDescription";
    QTest::addRow("init") << TInterfaceCall([](IPlugin_v1_5& aPlugin) { aPlugin.init(QJsonObject()); }) << "init";
    QTest::addRow("setup") << TInterfaceCall([](IPlugin_v1_5& aPlugin) { aPlugin.setup(); }) << "setup";
    QTest::addRow("commandLineOptions")
        << TInterfaceCall([](IPlugin_v1_5& aPlugin) { aPlugin.commandLineOptions(); }) << "commandLineOptions";
    QTest::addRow("applyCommandLineOption")
        << TInterfaceCall([](IPlugin_v1_5& aPlugin) { aPlugin.applyCommandLineOption(QString(), {}); })
        << "applyCommandLineOption";
    QTest::addRow("id") << TInterfaceCall([](IPlugin_v1_5& aPlugin) { aPlugin.id(); }) << "id";
    QTest::addRow("canCreateGraphicsItem")
        << TInterfaceCall([](IPlugin_v1_5& aPlugin) { aPlugin.canCreateGraphicsItem(1); }) << "canCreateGraphicsItem";
    QTest::addRow("createGraphicsItem")
        << TInterfaceCall([](IPlugin_v1_5& aPlugin) { aPlugin.createGraphicsItem(1); }) << "createGraphicsItem";
    QTest::addRow("createTableGraphicsItem")
        << TInterfaceCall([](IPlugin_v1_5& aPlugin) { aPlugin.createTableGraphicsItem(1); })
        << "createTableGraphicsItem";
    QTest::addRow("display_name") << TInterfaceCall([](IPlugin_v1_5& aPlugin) { aPlugin.display_name(); })
                                  << "display_name";
    QTest::addRow("updateGraphicsItemContextMenu")
        << TInterfaceCall([](IPlugin_v1_5& aPlugin) { aPlugin.updateGraphicsItemContextMenu(nullptr, nullptr); })
        << "updateGraphicsItemContextMenu";
}

void TestTPlugin::interfaceCallsReachOverrides()
{
    QFETCH(TInterfaceCall, call);
    QFETCH(QString, operation);
    TRecordingPlugin plugin;
    // Reached by qobject_cast, as the host would, so the call goes through the interface part.
    auto* interface = qobject_cast<IPlugin_v1_5*>(&plugin);
    QVERIFY(interface);

    call(*interface);

    // The log must hold exactly that one name, which shows that no other override was reached
    // along the way.
    QCOMPARE(plugin.calls, QStringList{operation});
}

void TestTPlugin::defaultOperationsDoNothing()
{
    TProbePlugin plugin;
    QVERIFY(plugin.init(acceptedMetadata(R"({"name": "Molvane", "version": [1, 0, 12098]})")));
    // A copy taken before the default operations run, to show that none of them changes the
    // metadata.
    const QJsonObject metadata = plugin.metadata;
    IPlugin_v1_5& interface = plugin;
    QMenu menu;
    QGraphicsWidget item;

    // The defaults of setup, applyCommandLineOption and updateGraphicsItemContextMenu do nothing,
    // and the three graphics item calls give false or null.
    interface.setup();
    interface.applyCommandLineOption(QStringLiteral("sdf"), {QStringLiteral("a.sdf")});
    interface.updateGraphicsItemContextMenu(&menu, &item);

    QVERIFY(!interface.canCreateGraphicsItem(0));
    QCOMPARE(interface.createGraphicsItem(0), nullptr);
    QCOMPARE(interface.createTableGraphicsItem(0), nullptr);
    // The default leaves the context menu untouched.
    QVERIFY(menu.actions().isEmpty());
    QCOMPARE(plugin.metadata, metadata);
    QCOMPARE(interface.name(), QStringLiteral("Molvane"));
    // The version is read from the metadata's first two numbers, so the build number is dropped.
    QCOMPARE(interface.version(), qMakePair(1, 0));
}

void TestTPlugin::deleteThroughInterface()
{
    auto* plugin = new TPlugin;
    QPointer<QObject> guard(plugin);
    // Only the interface pointer is kept, as a host holding just the interface would.
    IPlugin_v1_5* interface = plugin;

    // Deleting through the interface must destroy the whole QObject, which the guarded pointer
    // going null confirms.
    delete interface;

    QVERIFY(guard.isNull());
}

QTEST_MAIN(TestTPlugin)
#include "tst_tplugin.moc"
