/*
 * Checks what a TOzHost built on the running application sets up: the settings identity, the
 * objects that are found by name, the headless flag, the signals and property the main scene class
 * declares, and the SVG icons in the resources. Each test builds its own host on qApp and drops it
 * at the end of its scope. The identity names set in settingsIdentity remain on the application
 * for the tests that run after it.
 */
#include "hostapplication.h"
#include "hostmainwindow.h"
#include "hostscene.h"

#include <QApplication>
#include <QFile>
#include <QGraphicsView>
#include <QTest>
#include <QToolBar>
#include <QUndoStack>
#include <QXmlStreamReader>

class TestHostApplication : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void settingsIdentity();
    void objectsByName();
    void headless_data();
    void headless();
    void sceneSignals();
    void icons_data();
    void icons();
};

// Runs first, while the application has no organization name of its own.
void TestHostApplication::settingsIdentity()
{
    {
        // This host must put its own organization and application names in place. It goes out of
        // scope before the names are replaced.
        TOzHost host(*qApp);
        QCOMPARE(QCoreApplication::organizationName(), "Quorvel");
        QCOMPARE(QCoreApplication::applicationName(), "Ozmira");
    }
    // With names already set, the second host must keep them rather than overwrite them.
    QCoreApplication::setOrganizationName("MolvaneTests");
    QCoreApplication::setApplicationName("tst_hostapplication");
    TOzHost host(*qApp);
    QCOMPARE(QCoreApplication::organizationName(), "MolvaneTests");
    QCOMPARE(QCoreApplication::applicationName(), "tst_hostapplication");
}

void TestHostApplication::objectsByName()
{
    TOzHost host(*qApp);
    QMainWindow* window = nullptr;
    // The loop keeps the last top-level widget named mainWindow. It must be the very window the
    // host owns, not merely a window of that name.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == "mainWindow")
            window = qobject_cast<QMainWindow*>(widget);
    }
    QCOMPARE(window, host.mainWindow.get());
    // findChild searches all descendants, so these lookups pass wherever the objects sit in the
    // window's tree.
    QVERIFY(window->findChild<QToolBar*>("Main Toolbar"));
    auto* scene = window->findChild<QGraphicsScene*>("mainScene");
    QVERIFY(scene);
    QCOMPARE(window->findChild<QGraphicsView*>("mainView")->scene(), scene);
    // The undo stack is looked up under the scene, not under the window.
    QVERIFY(scene->findChild<QUndoStack*>("sceneUndoStack"));
    // The tools-manager property must hold the same object as the window's toolsManager member,
    // and the language property must read "en".
    QCOMPARE(window->property("nmrToolsManager").value<QObject*>(), host.mainWindow->toolsManager);
    QCOMPARE(window->property("language").toString(), "en");
    QVERIFY(qApp->findChild<QObject*>("utilsProxy"));
}

void TestHostApplication::headless_data()
{
    QTest::addColumn<bool>("headless");
    QTest::addRow("with a window") << false;
    QTest::addRow("headless") << true;
}

void TestHostApplication::headless()
{
    QFETCH(bool, headless);
    TOzHost host(*qApp, headless);
    // For both table rows, the flag passed to the host must appear as the application's isHeadless
    // property.
    QCOMPARE(qApp->property("isHeadless"), QVariant(headless));
}

void TestHostApplication::sceneSignals()
{
    // Checked on the class's meta-object without building a scene. The signatures must match
    // exactly as written.
    const QMetaObject& scene = WOzMainScene::staticMetaObject;
    QVERIFY(scene.indexOfSignal("activeItemChanged(QGraphicsWidget*)") >= 0);
    QVERIFY(scene.indexOfSignal("fileOpened(QString,int)") >= 0);
    QVERIFY(scene.indexOfProperty("saveFileOptions") >= 0);
}

void TestHostApplication::icons_data()
{
    QTest::addColumn<QString>("path");
    for (const char* name : {"molecule", "setting", "double_arrow_left", "arrow_left", "arrow_right",
                             "double_arrow_right", "plus", "minus"})
        QTest::addRow("%s", name) << QStringLiteral(":/images/%1.svg").arg(QLatin1String(name));
}

void TestHostApplication::icons()
{
    QFETCH(QString, path);
    QFile icon(path);
    QVERIFY(icon.open(QIODevice::ReadOnly));
    QXmlStreamReader svg(&icon);
    // The first element must be svg, and reading on to the end must raise no XML error, so a
    // truncated or malformed file fails.
    QVERIFY(svg.readNextStartElement());
    QCOMPARE(svg.name(), QLatin1String("svg"));
    while (!svg.atEnd())
        svg.readNext();
    QVERIFY2(!svg.hasError(), qPrintable(svg.errorString()));
}

QTEST_MAIN(TestHostApplication)
#include "tst_hostapplication.moc"
