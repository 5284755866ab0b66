#include "hostitems.h"
#include "wrappertable.h"
#include "wrnmrdata.h"

#include <QTest>

namespace {

using TRow = TWrapperRow<WrNMRData>;

const QUuid cEntryId("{6f1c2a52-0c1e-4a51-9d43-0d8f3b7c1a10}");
// Options passed to the setter rows, distinct from the seeded maps, so a row cannot pass by
// reading back seeded data.
const QVariantMap cOptions{{"Mode", 2}};
// What the stand-in host holds before each row, so that its answers differ from the defaults.
const QVariantMap cPeaks{{"Peak1", 7.26}};
const QVariantMap cBinOptions{{"Width", 0.04}};
// The flag integralRangeInPts hands on; its address must be known when the table is built.
bool integralFound = false;

} // namespace

Q_DECLARE_METATYPE(TRow)

class TestWrNMRData : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void callsReachTheHost_data();
    void callsReachTheHost();
    void integralRangeLeavesTheFlagToTheHost();
    void setTitleVisibleWritesOnlyAChange_data();
    void setTitleVisibleWritesOnlyAChange();
    void setTitleVisibleWritesAtMostOnceForTheSameArguments();
    void setTitleVisibleWithoutTheProperty();
};

void TestWrNMRData::callsReachTheHost_data()
{
    QTest::addColumn<TRow>("row");
    QTest::addRow("entryParamList")
        << TRow{[](WrNMRData& aData) { return QVariant(aData.entryParamList(cEntryId)); },
                "entryParamList(QUuid)", {cEntryId}, QVariantHash{{"EntryId", cEntryId}}, QVariantHash()};
    QTest::addRow("entryPeakList")
        << TRow{[](WrNMRData& aData) { return QVariant(aData.entryPeakList(cEntryId)); },
                "entryPeakList(QUuid)", {cEntryId}, QVariantMap{{"EntryId", cEntryId}}, QVariantMap()};
    QTest::addRow("entryTemplateList")
        << TRow{[](WrNMRData& aData) { return QVariant(aData.entryTemplateList(cEntryId)); },
                "entryTemplateList(QUuid)", {cEntryId}, QVariantMap{{"EntryId", cEntryId}}, QVariantMap()};
    QTest::addRow("integralRangeInPts")
        << TRow{[](WrNMRData& aData) { return QVariant::fromValue(aData.integralRangeInPts(cEntryId, 3, &integralFound)); },
                "integralRangeInPts(QUuid,const int,bool*)", {cEntryId, 3, QVariant::fromValue(&integralFound)},
                QVariant::fromValue(QList<int>{300, 399}), QVariant::fromValue(QList<int>())};
    QTest::addRow("insertSpectrum")
        << TRow{[](WrNMRData& aData) { aData.insertSpectrum(cEntryId, cOptions); return QVariant(); },
                "insertSpectrum(QUuid,QVariantMap)", {cEntryId, cOptions}, {}, {}};
    QTest::addRow("xUnitsString")
        << TRow{[](WrNMRData& aData) { return QVariant(aData.xUnitsString()); }, "xUnitsString()", {}, "ppm", QString()};
    QTest::addRow("yUnitsString")
        << TRow{[](WrNMRData& aData) { return QVariant(aData.yUnitsString()); }, "yUnitsString()", {}, "a.u.", QString()};
    QTest::addRow("oneDsToPseudo2D")
        << TRow{[](WrNMRData& aData) { aData.oneDsToPseudo2D(cOptions, 4); return QVariant(); },
                "oneDsToPseudo2D(QVariantMap,int)", {cOptions, 4}, {}, {}};
    QTest::addRow("multiplotToPseudo2D")
        << TRow{[](WrNMRData& aData) { aData.multiplotToPseudo2D(); return QVariant(); }, "multiplotToPseudo2D()", {},
                {}, {}};
    QTest::addRow("setActiveCurve")
        << TRow{[](WrNMRData& aData) { aData.setActiveCurve(2); return QVariant(); }, "setActiveCurve(int)", {2}, {}, {}};
    QTest::addRow("getStandardNoise")
        << TRow{[](WrNMRData& aData) { return QVariant(aData.getStandardNoise(2)); }, "getStandardNoise(int)", {2},
                2.5, 0.0};
    // Returns the peaks seeded for curve 1 in callsReachTheHost.
    QTest::addRow("peaksMap")
        << TRow{[](WrNMRData& aData) { return QVariant(aData.peaksMap(1)); }, "peaksMap(int)", {1}, cPeaks,
                QVariantMap()};
    QTest::addRow("setPeaksFromMap")
        << TRow{[](WrNMRData& aData) { aData.setPeaksFromMap(1, cOptions); return QVariant(); },
                "setPeaksFromMap(int,QVariantMap)", {1, cOptions}, {}, {}};
    // Returns the bin options seeded in callsReachTheHost.
    QTest::addRow("binOptionsMap")
        << TRow{[](WrNMRData& aData) { return QVariant(aData.binOptionsMap()); }, "binOptionsMap()", {}, cBinOptions,
                QVariantMap()};
    QTest::addRow("setBinOptionsMap")
        << TRow{[](WrNMRData& aData) { aData.setBinOptionsMap(cOptions, 5); return QVariant(); },
                "setBinOptionsMap(QVariantMap,int)", {cOptions, 5}, {}, {}};
    QTest::addRow("detectPeakRanges")
        << TRow{[](WrNMRData& aData) { return QVariant::fromValue(aData.detectPeakRanges(cEntryId)); },
                "detectPeakRanges(QUuid)", {cEntryId}, QVariant::fromValue(QList<int>{10, 20, 30, 40}),
                QVariant::fromValue(QList<int>())};
}

void TestWrNMRData::callsReachTheHost()
{
    QFETCH(TRow, row);
    TOzNMRData host;
    host.setPeaksFromMap(1, cPeaks);
    host.setBinOptionsMap(cBinOptions, 0);
    QObject bare;
    verifyWrapperRow(row, static_cast<QObject*>(&host), host.callLog, &bare);
}

// With a host, the flag is set to true by the host. With no host, the result is empty and the flag
// keeps whatever it held before, false or true.
void TestWrNMRData::integralRangeLeavesTheFlagToTheHost()
{
    TOzNMRData host;
    bool found = false;
    WrNMRData(&host).integralRangeInPts(cEntryId, 0, &found);
    QVERIFY(found);

    for (const bool preset : {false, true}) {
        found = preset;
        QVERIFY(WrNMRData().integralRangeInPts(cEntryId, 0, &found).isEmpty());
        QCOMPARE(found, preset);
    }
}

void TestWrNMRData::setTitleVisibleWritesOnlyAChange_data()
{
    QTest::addColumn<QVariantList>("displayMaps");
    QTest::addColumn<int>("curve");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<QVariantList>("written");

    const QVariantMap second{{"Color", "red"}, {"TitleVisible", false}};
    const QVariantList withoutKey{QVariantMap{{"Color", "blue"}}, second};
    // Curve indexes below 0 or at the list size must write nothing.
    QTest::addRow("negative curve") << withoutKey << -1 << true << QVariantList();
    QTest::addRow("curve past the end") << withoutKey << 2 << true << QVariantList();
    // A missing key reads as false, so hiding a title on such a curve changes nothing, while
    // showing it adds the key and leaves the other curve as it was.
    QTest::addRow("missing key counts as false") << withoutKey << 0 << false << QVariantList();
    QTest::addRow("missing key is added")
        << withoutKey << 0 << true
        << QVariantList{QVariantMap{{"Color", "blue"}, {"TitleVisible", true}}, second};
    // Curve 1 already holds false, so hiding it again writes nothing, and showing it writes only
    // that curve's change.
    QTest::addRow("same value") << withoutKey << 1 << false << QVariantList();
    QTest::addRow("changed value")
        << withoutKey << 1 << true
        << QVariantList{withoutKey.first(), QVariantMap{{"Color", "red"}, {"TitleVisible", true}}};
    // An entry that is not a map is treated as an empty map and replaced by a map holding only
    // TitleVisible; hiding it writes nothing.
    QTest::addRow("entry that is no map, shown")
        << QVariantList{QString("not a map")} << 0 << true << QVariantList{QVariantMap{{"TitleVisible", true}}};
    QTest::addRow("entry that is no map, hidden") << QVariantList{QString("not a map")} << 0 << false << QVariantList();
}

void TestWrNMRData::setTitleVisibleWritesOnlyAChange()
{
    QFETCH(QVariantList, displayMaps);
    QFETCH(int, curve);
    QFETCH(bool, visible);
    QFETCH(QVariantList, written);
    TOzNMRData host;
    // Seeds the list and clears the log, so only the wrapper's own write is counted.
    host.setDisplayMapList(displayMaps);
    host.callLog.clear();

    WrNMRData(&host).setTitleVisible(curve, visible);

    if (written.isEmpty()) {
        QVERIFY(host.callLog.calls.isEmpty());
        return;
    }
    QCOMPARE(host.callLog.calls.size(), 1);
    // One write of the whole list, stored as a QVariantList.
    QCOMPARE(host.callLog.calls.first().method, "setDisplayMapList");
    QCOMPARE(host.displayMapList(), written);
    QCOMPARE(host.property("displayMapList").metaType(), QMetaType::fromType<QVariantList>());
}

// The first call adds the key as true, so the second call finds nothing to change.
void TestWrNMRData::setTitleVisibleWritesAtMostOnceForTheSameArguments()
{
    TOzNMRData host;
    host.setDisplayMapList({QVariantMap()});
    host.callLog.clear();
    WrNMRData wrapper(&host);
    wrapper.setTitleVisible(0, true);
    wrapper.setTitleVisible(0, true);
    QCOMPARE(host.callLog.calls.size(), 1);
}

// Without the property, nothing is added to the object, and a wrapper with no object must return
// without a crash.
void TestWrNMRData::setTitleVisibleWithoutTheProperty()
{
    QObject plain;
    WrNMRData(&plain).setTitleVisible(0, true);
    QVERIFY(plain.dynamicPropertyNames().isEmpty());
    WrNMRData().setTitleVisible(0, true);
}

QTEST_GUILESS_MAIN(TestWrNMRData)
#include "tst_wrnmrdata.moc"
