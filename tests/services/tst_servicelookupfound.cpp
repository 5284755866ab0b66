#include "hostservices.h"
#include "wrdataengine.h"
#include "wrfilefilters.h"
#include "wrnmrdatatables.h"
#include "wrnmrentryproxy.h"
#include "wrnmrsolventdata.h"
#include "wrutilsproxy.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QTest>

// The services installed before any look-up: each instance() finds its host object.
class TestServiceLookupFound : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void namedServicesAreFoundUnderTheApplication();
    void propertyServicesAreFoundThroughTheApplication();
    void workPathComesFromTheSharedUtilities();
    void handedOutFileFiltersReachTheRegistry();
};

void TestServiceLookupFound::initTestCase()
{
    // Test mode sends AppDataLocation into a test-only directory, and the organization and
    // application names set next form part of that path, so the expected work path below depends
    // on all three.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("MolvaneTests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_servicelookupfound"));
    installHostServices(qApp);
}

void TestServiceLookupFound::namedServicesAreFoundUnderTheApplication()
{
    // Each comparison alone would pass if both sides were null; the QVERIFY lines after them rule
    // that out.
    QCOMPARE(WrUtilsProxy::instance()->object, qApp->findChild<QObject*>(QStringLiteral("utilsProxy")));
    QCOMPARE(WrDataEngine::instance()->object, qApp->findChild<QObject*>(QStringLiteral("dataEngine")));
    QCOMPARE(WrNMREntryProxy::instance()->object, qApp->findChild<QObject*>(QStringLiteral("nmrEntryProxy")));
    QVERIFY(WrUtilsProxy::instance()->object);
    QVERIFY(WrDataEngine::instance()->object);
    QVERIFY(WrNMREntryProxy::instance()->object);
    QCOMPARE(WrNMREntryProxy::instance()->np(QUuid::createUuid(), 0), 2048);
}

void TestServiceLookupFound::propertyServicesAreFoundThroughTheApplication()
{
    QCOMPARE(WrNMRDataTables::instance()->object, qApp->property("nmrDataTables").value<QObject*>());
    QCOMPARE(WrNMRSolventData::instance()->object, qApp->property("nmrSolventData").value<QObject*>());
    QVERIFY(WrNMRDataTables::instance()->object);
    QVERIFY(WrNMRSolventData::instance()->object);
    QCOMPARE(WrNMRSolventData::instance()->solventAliases(QStringLiteral("CDCl3")).size(), 2);
}

void TestServiceLookupFound::workPathComesFromTheSharedUtilities()
{
    const QString expected =
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/plugins/molvane");

    QCOMPARE(WrUtilsProxy::instance()->Utils_Main_workPath(QStringLiteral("molvane")), expected);
    // The path is only computed: asking for it must not create the directory.
    QVERIFY(!QFileInfo::exists(expected));
}

void TestServiceLookupFound::handedOutFileFiltersReachTheRegistry()
{
    auto* registry = qApp->findChild<THostFileFilters*>(QStringLiteral("fileFilters"));
    QVERIFY(registry);

    WrFileFilters* filters = WrUtilsProxy::instance()->Utils_Main_fileFilters();
    QVERIFY(filters);
    // The handed-out wrapper holds the registry child itself, and the single logged call shows
    // readSpecInfo was forwarded to it once.
    QCOMPARE(filters->object, static_cast<QObject*>(registry));
    QCOMPARE(filters->readSpecInfo(QStringLiteral("/data/a.jdx")), QVariant(QStringLiteral("spec info")));
    QCOMPARE(registry->callLog.calls.size(), 1);
}

QTEST_MAIN(TestServiceLookupFound)
#include "tst_servicelookupfound.moc"
