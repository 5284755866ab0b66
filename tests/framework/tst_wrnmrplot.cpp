/*
 * Checks that the WrNMRPlot wrapper passes each call on to the plot widget it wraps, and that it
 * reads and writes five properties on that widget. Each call row pairs a lambda on the wrapper
 * with the method signature, the arguments, the expected result and a default result.
 * verifyWrapperRow receives that row together with a prepared WOzNMRPlot host, the host's call log
 * and a bare QGraphicsWidget. Each property row runs its write and read lambdas against the host
 * and against a bare widget. It then runs them against a wrapper of null and against a wrapper
 * whose widget was deleted, and both must answer with the empty value.
 */
#include "hostitems.h"
#include "wrappertable.h"
#include "wrnmrplot.h"

#include <QTest>

namespace {

using TRow = TWrapperRow<WrNMRPlot>;

// One property accessor pair of the plot wrapper, its value as a QVariant both ways.
struct TPropertyRow
{
    // Used both to read the widget's property and to look it up among dynamic property names, so
    // it must match the property name exactly.
    const char* name;
    std::function<void(WrNMRPlot&, const QVariant&)> write;
    std::function<QVariant(const WrNMRPlot&)> read;
    QVariant value;
    // The read result expected before any write, and also from a wrapper of null or of a deleted
    // widget.
    QVariant empty;
};

// Passed to updateBinLabels by its call row and expected among the recorded arguments; it differs
// from cHeldLabels so the two cannot be mixed up.
const QVariantMap cLabels{{"Bin1", "A"}};
// The labels the stand-in plot holds before each row, so that its answer differs from the default.
const QVariantMap cHeldLabels{{"Bin0", "Z"}};
// Held as a plain int so it fits the int plotType column; every row except isPseudo2D uses it.
const int cPlot1D = WOzNMRPlot::Plot1D;
const QUuid cCompoundId("{0b8e1c7d-4f52-4f5e-9d2a-7a5b7f0e6c31}");

} // namespace

// Lets QTest carry both row structs through its data columns, which store values as QVariant.
Q_DECLARE_METATYPE(TRow)
Q_DECLARE_METATYPE(TPropertyRow)

class TestWrNMRPlot : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void callsReachTheHost_data();
    void callsReachTheHost();
    void propertyAccessors_data();
    void propertyAccessors();
    void mapGetterOnAnUnconvertibleValue();
};

void TestWrNMRPlot::callsReachTheHost_data()
{
    QTest::addColumn<TRow>("row");
    // The stand-in plot's type: is1D and isPseudo2D cannot both answer true for one.
    QTest::addColumn<int>("plotType");
    QTest::addRow("fullReset") << TRow{[](WrNMRPlot& aPlot) { aPlot.fullReset(); return QVariant(); }, "fullReset()",
                                       {}, {}, {}}
                               << cPlot1D;
    QTest::addRow("Update") << TRow{[](WrNMRPlot& aPlot) { aPlot.Update(); return QVariant(); }, "Update()", {}, {}, {}}
                            << cPlot1D;
    // The darkBlue result must come from the host, and the invalid QColor() default is distinct
    // from it, so a fallback to the default cannot pass as the host's answer.
    QTest::addRow("getCurveMainColor")
        << TRow{[](WrNMRPlot& aPlot) { return QVariant(aPlot.getCurveMainColor(1)); }, "getCurveMainColor(int)", {1},
                QColor(Qt::darkBlue), QColor()}
        << cPlot1D;
    QTest::addRow("setCurveMainColor")
        << TRow{[](WrNMRPlot& aPlot) { aPlot.setCurveMainColor(1, Qt::red); return QVariant(); },
                "setCurveMainColor(int,QColor)", {1, QColor(Qt::red)}, {}, {}}
        << cPlot1D;
    QTest::addRow("setPlotType") << TRow{[](WrNMRPlot& aPlot) { aPlot.setPlotType(2); return QVariant(); },
                                         "setPlotType(int)", {2}, {}, {}}
                                 << cPlot1D;
    QTest::addRow("is1D") << TRow{[](WrNMRPlot& aPlot) { return QVariant(aPlot.is1D()); }, "is1D()", {}, true, false}
                          << cPlot1D;
    QTest::addRow("isPseudo2D") << TRow{[](WrNMRPlot& aPlot) { return QVariant(aPlot.isPseudo2D()); }, "isPseudo2D()",
                                        {}, true, false}
                                << int(WOzNMRPlot::PlotPseudo2D);
    // Expects cHeldLabels because callsReachTheHost stores them in the host before each row; the
    // empty map is the default, which differs from them.
    QTest::addRow("binLabelsMap") << TRow{[](WrNMRPlot& aPlot) { return QVariant(aPlot.binLabelsMap()); },
                                          "binLabelsMap()", {}, cHeldLabels, QVariantMap()}
                                  << cPlot1D;
    QTest::addRow("updateBinLabels")
        << TRow{[](WrNMRPlot& aPlot) { aPlot.updateBinLabels(cLabels, true); return QVariant(); },
                "updateBinLabels(const QVariantMap&,bool)", {cLabels, true}, {}, {}}
        << cPlot1D;
    QTest::addRow("adjustPlotToaxis")
        << TRow{[](WrNMRPlot& aPlot) { aPlot.adjustPlotToaxis(true, false); return QVariant(); },
                "adjustPlotToaxis(bool,bool)", {true, false}, {}, {}}
        << cPlot1D;
}

void TestWrNMRPlot::callsReachTheHost()
{
    QFETCH(TRow, row);
    QFETCH(int, plotType);
    WOzNMRPlot host;
    // Set on the host directly, before the wrapper runs, so that the pseudo-2D row has a host that
    // can answer true.
    host.setPlotType(plotType);
    host.updateBinLabels(cHeldLabels, true);
    QGraphicsWidget bare;
    // The bare widget has none of the plot's methods; it is handed over next to the host and its
    // call log.
    verifyWrapperRow(row, static_cast<QGraphicsWidget*>(&host), host.callLog, &bare);
}

void TestWrNMRPlot::propertyAccessors_data()
{
    QTest::addColumn<TPropertyRow>("row");
    // Shared by both colour-map rows and keyed by the fixed compound id, so written and read maps
    // compare equal.
    const QMap<QUuid, QColor> colors{{cCompoundId, Qt::green}};
    QTest::addRow("showAssignmentIndicators")
        << TPropertyRow{"showAssignmentIndicators",
                        [](WrNMRPlot& aPlot, const QVariant& aValue) { aPlot.setShowAssignmentIndicators(aValue.toBool()); },
                        [](const WrNMRPlot& aPlot) { return QVariant(aPlot.showAssignmentIndicators()); }, true, false};
    QTest::addRow("assignmentIndicatorColorMap")
        << TPropertyRow{"assignmentIndicatorColorMap",
                        [](WrNMRPlot& aPlot, const QVariant& aValue) {
                            aPlot.setAssignmentIndicatorColorMap(aValue.value<QMap<QUuid, QColor>>());
                        },
                        [](const WrNMRPlot& aPlot) { return QVariant::fromValue(aPlot.assignmentIndicatorColorMap()); },
                        QVariant::fromValue(colors), QVariant::fromValue(QMap<QUuid, QColor>())};
    QTest::addRow("assignmentCompoundNameMap")
        << TPropertyRow{"assignmentCompoundNameMap",
                        [](WrNMRPlot& aPlot, const QVariant& aValue) {
                            aPlot.setAssignmentCompoundNameMap(aValue.value<QMap<QUuid, QString>>());
                        },
                        [](const WrNMRPlot& aPlot) { return QVariant::fromValue(aPlot.assignmentCompoundNameMap()); },
                        QVariant::fromValue(QMap<QUuid, QString>{{cCompoundId, "caffeine"}}),
                        QVariant::fromValue(QMap<QUuid, QString>())};
    QTest::addRow("showHitIndicators")
        << TPropertyRow{"showHitIndicators",
                        [](WrNMRPlot& aPlot, const QVariant& aValue) { aPlot.setShowHitIndicators(aValue.toBool()); },
                        [](const WrNMRPlot& aPlot) { return QVariant(aPlot.showHitIndicators()); }, true, false};
    QTest::addRow("hitIndicatorColorMap")
        << TPropertyRow{"hitIndicatorColorMap",
                        [](WrNMRPlot& aPlot, const QVariant& aValue) {
                            aPlot.setHitIndicatorColorMap(aValue.value<QMap<QUuid, QColor>>());
                        },
                        [](const WrNMRPlot& aPlot) { return QVariant::fromValue(aPlot.hitIndicatorColorMap()); },
                        QVariant::fromValue(colors), QVariant::fromValue(QMap<QUuid, QColor>())};
}

// The host's plot declares the five properties; a bare widget gets dynamic ones.
void TestWrNMRPlot::propertyAccessors()
{
    QFETCH(TPropertyRow, row);
    WOzNMRPlot host;
    QGraphicsWidget bare;
    // Each pass starts by reading the empty value, so the later read can only succeed if the write
    // reached that particular widget.
    for (QGraphicsWidget* widget : {static_cast<QGraphicsWidget*>(&host), &bare}) {
        WrNMRPlot plot(widget);
        QCOMPARE(row.read(plot), row.empty);
        row.write(plot, row.value);
        QCOMPARE(row.read(plot), row.value);
        // Confirms the value landed on the widget under row.name, not only in what the wrapper
        // reads back.
        QCOMPARE(widget->property(row.name), row.value);
    }
    QVERIFY(bare.dynamicPropertyNames().contains(row.name));
    QVERIFY(!host.dynamicPropertyNames().contains(row.name));

    // A default-constructed wrapper wraps null: the write must be dropped and the read must answer
    // the empty value.
    WrNMRPlot none;
    row.write(none, row.value);
    QCOMPARE(row.read(none), row.empty);

    // Wrapped before deletion, so the wrapper must notice that the widget is gone and answer as a
    // wrapper of null does.
    auto* destroyed = new WOzNMRPlot;
    WrNMRPlot gone(destroyed);
    delete destroyed;
    row.write(gone, row.value);
    QCOMPARE(row.read(gone), row.empty);
}

void TestWrNMRPlot::mapGetterOnAnUnconvertibleValue()
{
    QGraphicsWidget bare;
    // A QString cannot convert to QMap<QUuid, QColor>, so the getter must give an empty map
    // instead of a partial one.
    bare.setProperty("hitIndicatorColorMap", QStringLiteral("red"));
    QVERIFY(WrNMRPlot(&bare).hitIndicatorColorMap().isEmpty());
}

QTEST_MAIN(TestWrNMRPlot)
#include "tst_wrnmrplot.moc"
