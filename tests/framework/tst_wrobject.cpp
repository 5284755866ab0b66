/*
 * Tests the behaviour that all WrObject wrappers share, through WrMainScene and a small subclass
 * that calls askHost with its own type names. A call reaches the wrapped object only when the
 * wrapper is non-null, the parameter and result type names match, and a result is not asked from
 * another thread. Otherwise the given default comes back and the WOzMainScene call log stays
 * empty. Calls without a result made from another thread are queued and run in order on the
 * object's thread. Copies share the object without owning it and see it as null once it is
 * deleted.
 */
#include "hostscene.h"
#include "wrmainscene.h"
#include "wrnmrplot.h"
#include "wrobject.h"

#include <QPointer>
#include <QTest>
#include <QThread>

#include <memory>

namespace {

// Asks the host scene with type names that its methods do not have.
class TMismatchedScene : public WrObject<QGraphicsScene>
{
public:
    using WrObject::WrObject;

    bool sdfDataAsText() const
    {
        // Names the parameters as QString and const QRectF&; the invocation matches by these
        // names, finds no such method, warns and returns the false default.
        return askHost<bool>("createMolItemFromSdfData", "bool", false, wrArg("QString", QStringLiteral("C")),
                             wrArg("const QRectF&", QRectF()));
    }

    // Asks for an int where the host's method answers a bool, so the call does not go through and
    // -1 comes back.
    int darkBackgroundAsInt() const { return askHost<int>("darkBackground", "int", -1); }
};

// The warning Qt prints when a method with a return value is invoked over a queued connection, as
// happens from a worker thread.
const QString cQueuedResultWarning =
    QStringLiteral("QMetaMethod::invoke: Unable to invoke methods with return values in queued connections");

} // namespace

class TestWrObject : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void wrapperOfNullCallsNothing();
    void otherParameterTypesGiveTheDefault();
    void otherResultTypeGivesTheDefault();
    void resultFromAnotherThreadGivesTheDefault();
    void callWithoutResultFromAnotherThreadRunsLaterOnTheObjectsThread();
    void copiesCallTheSameObjectAndOwnNothing();
    void failedItemCallGivesAWrapperOfNull();
    void destroyedObjectReadsAsNull();
};

void TestWrObject::wrapperOfNullCallsNothing()
{
    // Any warning fails the test, so a wrapper of null must return its defaults without attempting
    // an invocation that could warn.
    QTest::failOnWarning(QRegularExpression(".*"));
    WrMainScene none;
    QCOMPARE(none.object, nullptr);
    QVERIFY(!none.darkBackground());
    QCOMPARE(none.printRect(1, 1), QRectF());
    QCOMPARE(none.createTextItem(QRectF(0, 0, 10, 10)).object, nullptr);
    none.zoomIn();
}

void TestWrObject::otherParameterTypesGiveTheDefault()
{
    WOzMainScene scene;
    // ignoreMessage also fails the test if this warning never appears, which proves the lookup
    // used the subclass's type names.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^QMetaObject::invokeMethod: No such method "
                                            "WOzMainScene::createMolItemFromSdfData\\(QString,const QRectF&\\)"));
    QVERIFY(!TMismatchedScene(&scene).sdfDataAsText());
    QVERIFY(scene.callLog.calls.isEmpty());
}

void TestWrObject::otherResultTypeGivesTheDefault()
{
    WOzMainScene scene;
    scene.setBackgroundBrush(Qt::black);
    QCOMPARE(TMismatchedScene(&scene).darkBackgroundAsInt(), -1);
    QVERIFY(scene.callLog.calls.isEmpty());
    QVERIFY(WrMainScene(&scene).darkBackground());
}

void TestWrObject::resultFromAnotherThreadGivesTheDefault()
{
    WOzMainScene scene;
    scene.setBackgroundBrush(Qt::black);
    // Starts true, so a false result can only be the wrapper's default.
    bool dark = true;
    QTest::ignoreMessage(QtWarningMsg, qPrintable(cQueuedResultWarning));
    std::unique_ptr<QThread> worker(QThread::create([&] { dark = WrMainScene(&scene).darkBackground(); }));
    worker->start();
    QVERIFY(worker->wait(30000));

    QVERIFY(!dark);
    // Runs anything queued to this thread; the empty log then shows that no deferred call was left
    // behind.
    QCoreApplication::processEvents();
    QVERIFY(scene.callLog.calls.isEmpty());
}

void TestWrObject::callWithoutResultFromAnotherThreadRunsLaterOnTheObjectsThread()
{
    WOzMainScene scene;
    QGraphicsWidget item;
    const QList<QGraphicsWidget*> items{&item};
    // Both calls have no result, so they are queued to the scene's thread instead of being
    // refused.
    std::unique_ptr<QThread> worker(QThread::create([&] {
        WrMainScene wrapper(&scene);
        wrapper.savePDF(QStringLiteral("/out/doc.pdf"));
        wrapper.linkItems(items);
    }));
    worker->start();
    QVERIFY(worker->wait(30000));
    // The calls wait in the scene's thread, this one, which has not processed events since.
    QVERIFY(scene.callLog.calls.isEmpty());

    // QTRY_COMPARE processes events while it waits, which runs the two queued calls in the order
    // they were made.
    QTRY_COMPARE_WITH_TIMEOUT(scene.callLog.calls.size(), 2, 30000);
    QCOMPARE(scene.callLog.calls.at(0).method, "savePDF");
    QCOMPARE(scene.callLog.calls.at(0).arguments, QVariantList{"/out/doc.pdf"});
    QCOMPARE(scene.callLog.calls.at(1).method, "linkItems");
    QCOMPARE(scene.callLog.calls.at(1).arguments, QVariantList{QVariant::fromValue(items)});
}

void TestWrObject::copiesCallTheSameObjectAndOwnNothing()
{
    auto* scene = new WOzMainScene;
    // QPointer becomes null if the scene is deleted, so it reveals whether any wrapper destroyed
    // it.
    QPointer<WOzMainScene> alive(scene);
    const WrMainScene original(scene);
    {
        WrMainScene copy(original);
        WrMainScene assigned;
        assigned = original;
        copy.zoomIn();
        assigned.zoomIn();
        QCOMPARE(assigned.object, scene);
    }
    QVERIFY(alive);
    // Destroying through the base pointer must also leave the scene alive.
    std::unique_ptr<WrObject<QGraphicsScene>> throughBase = std::make_unique<WrMainScene>(original);
    throughBase.reset();
    QVERIFY(alive);
    // One zoomIn each from the copy and from the assigned wrapper; the original made none.
    QCOMPARE(scene->callLog.calls.size(), 2);
    delete scene;
}

void TestWrObject::failedItemCallGivesAWrapperOfNull()
{
    QGraphicsScene bare;
    // A plain QGraphicsScene has no createTextItem, so the call fails with this warning.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("No such method QGraphicsScene::createTextItem"));
    const WrBaseGraphicsItem item = WrMainScene(&bare).createTextItem(QRectF(0, 0, 10, 10));
    QCOMPARE(item.object, nullptr);
    // Every getter on the null item answers its default: 0, an empty list and a null wrapper.
    QCOMPARE(item.creationNo(), 0);
    QVERIFY(item.getCustomDataList().isEmpty());
    QCOMPARE(item.nmrData().object, nullptr);
}

// The wrapper's own work on the object, beyond the calls of the wrapper tables: the item list and
// property reads answer as on a wrapper of null, in every copy.
void TestWrObject::destroyedObjectReadsAsNull()
{
    auto* scene = new WOzMainScene;
    auto* item = new WBaseGraphicsItem(WBaseGraphicsItem::NMRItem);
    item->originalFileName = QStringLiteral("/data/h1.fid");
    // addItem gives the scene ownership, so deleting the scene also deletes the item.
    scene->addItem(item);
    const WrMainScene wrapper(scene);
    const QList<WrBaseGraphicsItem> items = wrapper.items();
    QCOMPARE(items.size(), 1);
    QCOMPARE(items.first().originalFileName(), QStringLiteral("/data/h1.fid"));
    const WrNMRPlot plot = items.first().nmrPlot();
    QVERIFY(plot.object);
    // Copied before the deletion, to show that every copy sees the object as null afterwards.
    const WrMainScene copy(wrapper);

    delete scene;

    QCOMPARE(copy.object, nullptr);
    QVERIFY_THROWS_EXCEPTION(std::bad_alloc, wrapper.items());
    QCOMPARE(items.first().object, nullptr);
    // Read through an item wrapper whose object is gone, so it falls back to an empty QString.
    QCOMPARE(items.first().originalFileName(), QString());
    QCOMPARE(items.first().nmrPlot().object, nullptr);
    QVERIFY(!plot.showHitIndicators());
}

QTEST_MAIN(TestWrObject)
#include "tst_wrobject.moc"
