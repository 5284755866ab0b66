#include "wrappertable.h"
#include "hostservices.h"
#include "wrdataengine.h"

#include <QTest>

using Row = TWrapperRow<WrDataEngine>;
Q_DECLARE_METATYPE(Row)

namespace {
const QUuid cId = QUuid::fromString(QStringLiteral("{6f1c2a4e-3b5d-4e8f-9a0b-1c2d3e4f5a6b}"));
const QVariantMap cDataMap{{QStringLiteral("title"), QStringLiteral("ethanol")}};
} // namespace

class TestWrDataEngine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void operations_data();
    void operations();

private:
    THostDataEngine host;
};

void TestWrDataEngine::operations_data()
{
    QTest::addColumn<Row>("row");
    QTest::addRow("getDataMap")
        << Row{[](WrDataEngine& w) { return QVariant(w.getDataMap(cId)); }, "getDataMap(QUuid)", {cId},
               QVariantMap{{QStringLiteral("kind"), QStringLiteral("spectrum")}}, QVariantMap()};
    // A void operation: the answer and the fallback are both an invalid QVariant, so only the
    // recorded call and its single map argument are checked.
    QTest::addRow("setDataMap")
        << Row{[](WrDataEngine& w) { w.setDataMap(cDataMap); return QVariant(); }, "setDataMap(QVariantMap)",
               {cDataMap}, QVariant(), QVariant()};
    QTest::addRow("getAssignedAtomsString")
        << Row{[](WrDataEngine& w) { return QVariant(w.getAssignedAtomsString(cId)); },
               "getAssignedAtomsString(QUuid)", {cId}, QStringLiteral("C1, C2"), QString()};
    // The host's own object comes back unwrapped.
    QTest::addRow("getSharedDataObject")
        << Row{[](WrDataEngine& w) { return QVariant::fromValue(w.getSharedDataObject(cId)); },
               "getSharedDataObject(QUuid)", {cId}, QVariant::fromValue(host.sharedDataObject),
               QVariant::fromValue<QObject*>(nullptr)};
}

void TestWrDataEngine::operations()
{
    QFETCH(Row, row);
    // A plain QObject has none of the host's methods, so the expected warning names the class
    // QObject.
    QObject bare;
    verifyWrapperRow<WrDataEngine, QObject>(row, &host, host.callLog, &bare);
}

QTEST_GUILESS_MAIN(TestWrDataEngine)
#include "tst_wrdataengine.moc"
