/*
 * Checks that each wrapper's instance() looks up its host object only once per process. The
 * application is a TCountingApplication, whose two declared service properties count their reads,
 * so the test can tell a fresh look-up from a kept one. While the property holds no object,
 * property look-ups throw std::bad_alloc and retry on the next call. Once they find an object they
 * keep it, even after the property changes, and two threads calling first at the same time share
 * one read. Name look-ups made before installHostServices keep a null object, so later calls
 * return fallbacks and never reach the host.
 */
#include "hostservices.h"
#include "wrdataengine.h"
#include "wrnmrdatatables.h"
#include "wrnmrentryproxy.h"
#include "wrnmrsolventdata.h"
#include "wrutilsproxy.h"

#include <QFile>
#include <QGuiApplication>
#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>
#include <new>

// The application object as the host sets it up, with its two service properties declared so
// that the test can count how often the wrappers read them.
class TCountingApplication : public QGuiApplication
{
    Q_OBJECT
    Q_PROPERTY(QVariant nmrDataTables READ nmrDataTables WRITE setNmrDataTables)
    Q_PROPERTY(QVariant nmrSolventData READ nmrSolventData WRITE setNmrSolventData)

public:
    using QGuiApplication::QGuiApplication;

    QVariant nmrDataTables() const
    {
        // Atomic because two threads may read the property at once; mutable because the getter is
        // const.
        ++dataTablesReads;
        return dataTables;
    }
    void setNmrDataTables(const QVariant& aValue) { dataTables = aValue; }
    QVariant nmrSolventData() const
    {
        ++solventDataReads;
        return solventData;
    }
    void setNmrSolventData(const QVariant& aValue) { solventData = aValue; }

    QVariant dataTables;
    QVariant solventData;
    mutable std::atomic<int> dataTablesReads{0};
    mutable std::atomic<int> solventDataReads{0};
};

// Every instance() keeps what its first successful call found for the rest of the process, so
// the functions below run in declaration order and each starts from the state the ones before
// it left.
class TestServiceLookupOnce : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void propertyWithoutAnObjectThrowsEachTime_data();
    void propertyWithoutAnObjectThrowsEachTime();
    void propertyObjectFoundOnceIsKeptForGood();
    void firstCallsFromTwoThreadsShareOneLookup();
    void nameLookupBeforeTheObjectExistsStaysNull();

private:
    // The cast holds only because main builds the application as a TCountingApplication.
    TCountingApplication* application() const { return static_cast<TCountingApplication*>(QCoreApplication::instance()); }

    // A QFile stands for a QObject subclass, to show that a subclass pointer stored in the
    // property is still taken as the object.
    QFile tablesObject;
    QObject otherTablesObject;
    QObject solventObject;
};

void TestServiceLookupOnce::propertyWithoutAnObjectThrowsEachTime_data()
{
    // Three values with no usable object: an invalid variant, a null QObject pointer, and an int.
    QTest::addColumn<QVariant>("value");
    QTest::addRow("no value") << QVariant();
    QTest::addRow("null object") << QVariant::fromValue<QObject*>(nullptr);
    QTest::addRow("not an object") << QVariant(42);
}

void TestServiceLookupOnce::propertyWithoutAnObjectThrowsEachTime()
{
    QFETCH(QVariant, value);
    application()->setNmrDataTables(value);
    const int readsBefore = application()->dataTablesReads;

    // A failed look-up is not kept: each of the two calls reads the property again, so the count
    // rises by 2.
    QVERIFY_THROWS_EXCEPTION(std::bad_alloc, WrNMRDataTables::instance());
    QVERIFY_THROWS_EXCEPTION(std::bad_alloc, WrNMRDataTables::instance());
    QCOMPARE(application()->dataTablesReads - readsBefore, 2);
}

void TestServiceLookupOnce::propertyObjectFoundOnceIsKeptForGood()
{
    // A pointer to a QObject subclass is taken as the object.
    application()->setNmrDataTables(QVariant::fromValue(&tablesObject));
    const int readsBefore = application()->dataTablesReads;

    WrNMRDataTables* tables = WrNMRDataTables::instance();
    QCOMPARE(tables->object, static_cast<QObject*>(&tablesObject));
    QCOMPARE(application()->dataTablesReads - readsBefore, 1);

    // Changing the property after a success has no effect: instance() returns the same wrapper
    // with the first object and does not read again, so the count stays at 1.
    application()->setNmrDataTables(QVariant::fromValue(&otherTablesObject));
    QCOMPARE(WrNMRDataTables::instance(), tables);
    QCOMPARE(tables->object, static_cast<QObject*>(&tablesObject));
    QCOMPARE(application()->dataTablesReads - readsBefore, 1);
}

void TestServiceLookupOnce::firstCallsFromTwoThreadsShareOneLookup()
{
    application()->setNmrSolventData(QVariant::fromValue(&solventObject));
    // ready tells the main thread both workers have started; start holds them until it releases
    // both at once.
    QSemaphore ready;
    QSemaphore start;
    WrNMRSolventData* found[2] = {nullptr, nullptr};
    std::unique_ptr<QThread> threads[2];
    for (int i = 0; i < 2; ++i) {
        threads[i].reset(QThread::create([&, i] {
            ready.release();
            start.acquire();
            found[i] = WrNMRSolventData::instance();
        }));
        threads[i]->start();
    }
    // Both threads wait at the start line, so their first calls overlap as far as the machine lets them.
    ready.acquire(2);
    start.release(2);
    for (const auto& thread : threads)
        QVERIFY(thread->wait(QDeadlineTimer(60000)));

    QVERIFY(found[0]);
    QCOMPARE(found[0], found[1]);
    QCOMPARE(found[0]->object, &solventObject);
    // One read for both threads shows the overlapping first calls shared a single look-up.
    QCOMPARE(application()->solventDataReads.load(), 1);
    QCOMPARE(WrNMRSolventData::instance(), found[0]);
}

void TestServiceLookupOnce::nameLookupBeforeTheObjectExistsStaysNull()
{
    // installHostServices has not run in this process, so these first look-ups find no named child
    // and keep a null object.
    WrDataEngine* engine = WrDataEngine::instance();
    WrNMREntryProxy* entryProxy = WrNMREntryProxy::instance();
    WrUtilsProxy* utils = WrUtilsProxy::instance();
    QVERIFY(!engine->object);
    QVERIFY(!entryProxy->object);
    QVERIFY(!utils->object);

    installHostServices(application());
    auto* hostUtils = application()->findChild<THostUtilsProxy*>(QStringLiteral("utilsProxy"));
    auto* hostEngine = application()->findChild<THostDataEngine*>(QStringLiteral("dataEngine"));
    auto* hostEntryProxy = application()->findChild<THostNMREntryProxy*>(QStringLiteral("nmrEntryProxy"));
    QVERIFY(hostUtils && hostEngine && hostEntryProxy);

    // The host objects now exist, but each instance() returns the earlier wrapper, still on null.
    QCOMPARE(WrDataEngine::instance(), engine);
    QCOMPARE(WrNMREntryProxy::instance(), entryProxy);
    QCOMPARE(WrUtilsProxy::instance(), utils);
    // With a null object every call returns its fallback: an empty string, false, null, 0, a null
    // string, an empty map and 1.
    QCOMPARE(utils->Utils_Main_workPath(QStringLiteral("molvane")), QString());
    QVERIFY(!utils->Utils_Main_progressWasCancelled());
    QVERIFY(!utils->Utils_Main_fileFilters());
    QCOMPARE(utils->Utils_Units__prefDecimalPlaces(Units(1)), 0);
    QVERIFY(utils->Utils_Gui__adjustCursorForTheme(QStringLiteral("cross")).isNull());
    QCOMPARE(engine->getDataMap(QUuid::createUuid()), QVariantMap());
    QCOMPARE(entryProxy->np(QUuid::createUuid(), 0), 1);
    // The empty logs confirm none of those calls reached the host objects.
    QVERIFY(hostUtils->callLog.calls.isEmpty());
    QVERIFY(hostEngine->callLog.calls.isEmpty());
    QVERIFY(hostEntryProxy->callLog.calls.isEmpty());
}

int main(int argc, char** argv)
{
    // Built first, and as a TCountingApplication, so that application() and the read counters work
    // in every test function.
    TCountingApplication application(argc, argv);
    TestServiceLookupOnce test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_servicelookuponce.moc"
