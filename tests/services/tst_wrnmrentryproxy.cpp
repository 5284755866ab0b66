/*
 * Table-driven check of WrNMREntryProxy, whose operations take an entry map, an id, or both, plus
 * scalars, and return one value from the host. Each row goes through verifyWrapperRow with
 * THostNMREntryProxy, its call log and a bare QObject.
 */
#include "wrappertable.h"
#include "hostservices.h"
#include "wrnmrentryproxy.h"

#include <QTest>

using Row = TWrapperRow<WrNMREntryProxy>;
Q_DECLARE_METATYPE(Row)

namespace {
// A fixed id and a one-key entry map, sent by value; the host must record equal values.
const QUuid cId = QUuid::fromString(QStringLiteral("{0b7e4c1d-2a3f-4b5c-8d6e-7f8091a2b3c4}"));
const QVariantMap cEntry{{QStringLiteral("shift"), 7.26}};
} // namespace

class TestWrNMREntryProxy : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void operations_data();
    void operations();

private:
    THostNMREntryProxy host;
};

void TestWrNMREntryProxy::operations_data()
{
    QTest::addColumn<Row>("row");
    QTest::addRow("peaksIntensityHz")
        << Row{[](WrNMREntryProxy& w) { return QVariant(w.peaksIntensityHz(cEntry, cId)); },
               "peaksIntensityHz(QVariantMap,QUuid)", {cEntry, cId}, 1.5, 0.0};
    QTest::addRow("peaksIntensityHz_err")
        << Row{[](WrNMREntryProxy& w) { return QVariant(w.peaksIntensityHz_err(cEntry, cId)); },
               "peaksIntensityHz_err(QVariantMap,QUuid)", {cEntry, cId}, 0.25, 0.0};
    QTest::addRow("valueHz")
        << Row{[](WrNMREntryProxy& w) { return QVariant(w.valueHz(cEntry, cId)); }, "valueHz(QVariantMap,QUuid)",
               {cEntry, cId}, 7.5, 0.0};
    QTest::addRow("errorHz")
        << Row{[](WrNMREntryProxy& w) { return QVariant(w.errorHz(cEntry, cId)); }, "errorHz(QVariantMap,QUuid)",
               {cEntry, cId}, 0.5, 0.0};
    QTest::addRow("errorIsValid")
        << Row{[](WrNMREntryProxy& w) { return QVariant(w.errorIsValid(cEntry)); }, "errorIsValid(QVariantMap)",
               {cEntry}, true, false};
    // Every scalar argument, the three ints and the flag included, must reach the host in this
    // order, and the signature lists them as the wrapper writes them.
    QTest::addRow("convertUnitsForEntry")
        << Row{[](WrNMREntryProxy& w) { return QVariant(w.convertUnitsForEntry(cId, 1.25, 1, 2, 3, true)); },
               "convertUnitsForEntry(QUuid,double,int,int,int,bool)", {cId, 1.25, 1, 2, 3, true}, 2.5, 0.0};
    QTest::addRow("calculateSNR")
        << Row{[](WrNMREntryProxy& w) { return QVariant(w.calculateSNR(cId, 1.0, 2.0, 8.0, 9.0, 4)); },
               "calculateSNR(QUuid,double,double,double,double,int)", {cId, 1.0, 2.0, 8.0, 9.0, 4}, 40.0, 0.0};
    // A count of points: 1, not 0, when the call cannot be made.
    QTest::addRow("np")
        << Row{[](WrNMREntryProxy& w) { return QVariant(w.np(cId, 0)); }, "np(QUuid,int)", {cId, 0}, 2048, 1};
}

void TestWrNMREntryProxy::operations()
{
    QFETCH(Row, row);
    QObject bare;
    // The host is passed as a QObject pointer, so the object that verifyWrapperRow creates and
    // deletes is also a plain QObject.
    verifyWrapperRow<WrNMREntryProxy, QObject>(row, &host, host.callLog, &bare);
}

QTEST_GUILESS_MAIN(TestWrNMREntryProxy)
#include "tst_wrnmrentryproxy.moc"
