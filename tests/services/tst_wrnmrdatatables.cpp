/*
 * Table-driven check of WrNMRDataTables, whose operations each take a nuclide name, some also a
 * frequency, and return one value from the host. operations_data lists one TWrapperRow per
 * operation, and operations runs each through verifyWrapperRow with THostNMRDataTables, its call
 * log and a bare QObject. Numeric rows fall back to 0.0, list and map rows to empty containers,
 * and the spin row to an empty QString.
 */
#include "wrappertable.h"
#include "hostservices.h"
#include "wrnmrdatatables.h"

#include <QTest>

using Row = TWrapperRow<WrNMRDataTables>;
Q_DECLARE_METATYPE(Row)

namespace {
// The one nuclide name every row sends; the host must record it unchanged as the first argument.
const QString cNuclide = QStringLiteral("13C");
} // namespace

class TestWrNMRDataTables : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void operations_data();
    void operations();

private:
    THostNMRDataTables host;
};

void TestWrNMRDataTables::operations_data()
{
    QTest::addColumn<Row>("row");
    // Shared argument list for the rows whose only argument is the nuclide.
    const QVariantList nuclide{cNuclide};
    QTest::addRow("referenceCompounds")
        << Row{[](WrNMRDataTables& w) { return QVariant(w.referenceCompounds(cNuclide)); },
               "referenceCompounds(QString)", nuclide, QStringList{QStringLiteral("TMS")}, QStringList()};
    // From here on, each numeric row checks that the wrapper passes the host's double through and
    // gives 0.0 when it cannot call.
    QTest::addRow("naturalAbundance")
        << Row{[](WrNMRDataTables& w) { return QVariant(w.naturalAbundance(cNuclide)); },
               "naturalAbundance(QString)", nuclide, 99.9885, 0.0};
    QTest::addRow("magneticMoment")
        << Row{[](WrNMRDataTables& w) { return QVariant(w.magneticMoment(cNuclide)); }, "magneticMoment(QString)",
               nuclide, 4.8374, 0.0};
    QTest::addRow("magnetogyricRatio")
        << Row{[](WrNMRDataTables& w) { return QVariant(w.magnetogyricRatio(cNuclide)); },
               "magnetogyricRatio(QString)", nuclide, 26.7522, 0.0};
    // frequencyRatios returns a std::vector<double>, so the answer goes through
    // QVariant::fromValue and is compared as a vector; the fallback is an empty vector.
    QTest::addRow("frequencyRatios")
        << Row{[](WrNMRDataTables& w) { return QVariant::fromValue(w.frequencyRatios(cNuclide)); },
               "frequencyRatios(QString)", nuclide, QVariant::fromValue(std::vector<double>{100.0, 25.145}),
               QVariant::fromValue(std::vector<double>())};
    QTest::addRow("relativeReceptivityDp")
        << Row{[](WrNMRDataTables& w) { return QVariant(w.relativeReceptivityDp(cNuclide)); },
               "relativeReceptivityDp(QString)", nuclide, 1.5, 0.0};
    QTest::addRow("relativeReceptivityDc")
        << Row{[](WrNMRDataTables& w) { return QVariant(w.relativeReceptivityDc(cNuclide)); },
               "relativeReceptivityDc(QString)", nuclide, 5870.0, 0.0};
    QTest::addRow("quadrupoleMoment")
        << Row{[](WrNMRDataTables& w) { return QVariant(w.quadrupoleMoment(cNuclide)); },
               "quadrupoleMoment(QString)", nuclide, 0.25, 0.0};
    QTest::addRow("linewidthFactor")
        << Row{[](WrNMRDataTables& w) { return QVariant(w.linewidthFactor(cNuclide)); }, "linewidthFactor(QString)",
               nuclide, 2.5, 0.0};
    // The two-argument rows send the nuclide and a frequency, so their argument lists are written
    // out instead of reusing nuclide, and the signature names both types as "QString,double".
    QTest::addRow("resonanceFrequency")
        << Row{[](WrNMRDataTables& w) { return QVariant(w.resonanceFrequency(cNuclide, 400.0)); },
               "resonanceFrequency(QString,double)", {cNuclide, 400.0}, 100.6, 0.0};
    QTest::addRow("protonFrequency")
        << Row{[](WrNMRDataTables& w) { return QVariant(w.protonFrequency(cNuclide, 100.6)); },
               "protonFrequency(QString,double)", {cNuclide, 100.6}, 400.13, 0.0};
    QTest::addRow("spin")
        << Row{[](WrNMRDataTables& w) { return QVariant(w.spin(cNuclide)); }, "spin(QString)", nuclide,
               QStringLiteral("1/2"), QString()};
    QTest::addRow("nuclideMap")
        << Row{[](WrNMRDataTables& w) { return QVariant(w.nuclideMap(cNuclide)); }, "nuclideMap(QString)", nuclide,
               QVariantMap{{QStringLiteral("spin"), QStringLiteral("1/2")}}, QVariantMap()};
}

void TestWrNMRDataTables::operations()
{
    QFETCH(Row, row);
    QObject bare;
    verifyWrapperRow<WrNMRDataTables, QObject>(row, &host, host.callLog, &bare);
}

QTEST_GUILESS_MAIN(TestWrNMRDataTables)
#include "tst_wrnmrdatatables.moc"
