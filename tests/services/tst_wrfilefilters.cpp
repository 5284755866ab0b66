/*
 * Table-driven check of WrFileFilters. Each row holds the call, the host method's signature
 * string, the arguments THostFileFilters must record, the expected answer, and the fallback for a
 * missing method, a null object or a destroyed object; operations hands each row to
 * verifyWrapperRow.
 */
#include "wrappertable.h"
#include "hostservices.h"
#include "wrfilefilters.h"

#include <QTest>

using Row = TWrapperRow<WrFileFilters>;
Q_DECLARE_METATYPE(Row)

namespace {
const QString cPath = QStringLiteral("/data/spectra/sample.jdx");
} // namespace

class TestWrFileFilters : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void operations_data();
    void operations();

private:
    THostFileFilters host;
};

void TestWrFileFilters::operations_data()
{
    QTest::addColumn<Row>("row");
    // The test object itself is the plugin passed in, so the host must record that same pointer;
    // the call has no result to compare.
    QTest::addRow("addPluginFilter")
        << Row{[this](WrFileFilters& w) { w.addPluginFilter(this); return QVariant(); }, "addPluginFilter(QObject*)",
               {QVariant::fromValue<QObject*>(this)}, QVariant(), QVariant()};
    QTest::addRow("getOpenableFiles")
        << Row{[](WrFileFilters& w) { return QVariant::fromValue(w.getOpenableFiles(cPath)); },
               "getOpenableFiles(const QString&)", {cPath},
               QVariant::fromValue(QSet<QString>{QStringLiteral("spectrum.jdx")}), QVariant::fromValue(QSet<QString>())};
    // The lambda returns readSpecInfo's value without wrapping it, and the row expects an invalid
    // QVariant when the call cannot be made.
    QTest::addRow("readSpecInfo")
        << Row{[](WrFileFilters& w) { return w.readSpecInfo(cPath); }, "readSpecInfo(const QString&)", {cPath},
               QStringLiteral("spec info"), QVariant()};
    // The host's list comes back as it is: its null entry is kept.
    QTest::addRow("readFile")
        << Row{[](WrFileFilters& w) { return QVariant::fromValue(w.readFile(cPath)); }, "readFile(const QString&)",
               {cPath}, QVariant::fromValue(QList<QGraphicsWidget*>{nullptr}),
               QVariant::fromValue(QList<QGraphicsWidget*>())};
}

void TestWrFileFilters::operations()
{
    QFETCH(Row, row);
    QObject bare;
    verifyWrapperRow<WrFileFilters, QObject>(row, &host, host.callLog, &bare);
}

QTEST_GUILESS_MAIN(TestWrFileFilters)
#include "tst_wrfilefilters.moc"
