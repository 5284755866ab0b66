/*
 * Tests the graphics-item wrapper against host items. A table of rows, each checked by
 * verifyWrapperRow, proves that each wrapper call reaches the named host slot with the expected
 * arguments and answers. The remaining tests cover the work the wrapper does itself: picking
 * custom data of one kind, finding the first such entry, reading the original file name and
 * converting the NMR plot property. Each wrapper is built on an item or widget that lives only for
 * its test, or on null, whose answers must be the defaults.
 */
#include "hostscene.h"
#include "wrappertable.h"
#include "wrbasegraphicsitem.h"

#include <QTest>

namespace {

using TRow = TWrapperRow<WrBaseGraphicsItem>;

// Two ordinary data kinds for the custom-data lookups.
const QUuid cTypeX("{2d6a3f0e-8b1c-4e57-a3f9-1c0d5b7e9a21}");
const QUuid cTypeY("{9c4e7b12-5d3a-4f86-b0e1-6a2f8d4c3b55}");
// cMultiplets is the kind whose lookup also takes entries carrying a MultipletsDetailsData key, as
// customDataOfOneKind shows.
const QUuid cMultiplets("{23ff9615-fd08-4a8f-bb31-d68f6b51e26d}");
// cSpectrumId only travels as an argument; no item carries it.
const QUuid cSpectrumId("{5a1b9e3c-7d24-4c0f-8e6b-2f9a0d1c4e77}");
// cEntryX is the custom data the test item holds, and it is the answer expected from the
// custom-data rows.
const QVariantMap cEntryX{{"DataTypeID", cTypeX}, {"Value", 1}};
const QVariantMap cOptions{{"Threshold", 0.5}};
const QVariantMap cMolecule{{"Name", "ethanol"}};

// Reduces an item that the wrapper hands back to its graphics type, giving 0 for a wrapper of
// null, so table rows can compare plain ints.
QVariant itemType(const WrBaseGraphicsItem& aItem)
{
    return aItem.object ? aItem.object->type() : 0;
}

// Gives the class name of the wrapped object, or an empty string for null, so the nmrData row can
// tell which class the host returned.
QVariant className(const QObject* aObject)
{
    return aObject ? QString::fromLatin1(aObject->metaObject()->className()) : QString();
}

// Builds a custom-data entry with the multiplets-details key set to 1 and any DataTypeID,
// including an invalid one.
QVariantMap multipletsDetails(const QVariant& aTypeId)
{
    return {{"DataTypeID", aTypeId}, {"MultipletsDetailsData", 1}};
}

} // namespace

// Registers the row type so that addColumn<TRow> and QFETCH can carry rows inside a QVariant.
Q_DECLARE_METATYPE(TRow)

class TestWrBaseGraphicsItem : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void callsReachTheHost_data();
    void callsReachTheHost();
    void customDataOfOneKind_data();
    void customDataOfOneKind();
    void firstCustomData();
    void originalFileName();
    void nmrPlot();
    void nmrDataAndPlotOfOtherItems();

private:
    // Objects the rows pass by pointer; they must exist before the table is built.
    QObject linkTarget;
    // The canvas item that the item of each row is linked to.
    WBaseGraphicsItem linkedItem{WBaseGraphicsItem::TextItem};
    // Two widgets whose addresses the stackSpectraNoAnimation row expects to be sent unchanged.
    QGraphicsWidget stackedA;
    QGraphicsWidget stackedB;
};

void TestWrBaseGraphicsItem::callsReachTheHost_data()
{
    // Each row holds the call made through the wrapper, the host slot signature it must reach, the
    // arguments it must carry, the answer from the host item, and the answer from the bare widget.
    QTest::addColumn<TRow>("row");
    // These lists and the target pointer are captured by value into lambdas. They point at members
    // of this test object, which outlives every row.
    const auto stacked = QList<QGraphicsWidget*>{&stackedA, &stackedB};
    const auto ids = QList<QUuid>{cTypeX, cTypeY};
    QObject* target = &linkTarget;
    QTest::addRow("setCustomData")
        << TRow{[](WrBaseGraphicsItem& aItem) { aItem.setCustomData(cEntryX); return QVariant(); },
                "setCustomData(const QVariantMap&)", {cEntryX}, {}, {}};
    // Both getCustomDataList overloads and getFirstCustomData call the same argument-free
    // getCustomData() slot, so picking out a kind happens in the wrapper.
    QTest::addRow("getCustomDataList")
        << TRow{[](WrBaseGraphicsItem& aItem) { return QVariant(aItem.getCustomDataList()); }, "getCustomData()", {},
                QVariantList{cEntryX}, QVariantList()};
    QTest::addRow("getCustomDataList of a kind")
        << TRow{[](WrBaseGraphicsItem& aItem) { return QVariant(aItem.getCustomDataList(cTypeX)); }, "getCustomData()",
                {}, QVariantList{cEntryX}, QVariantList()};
    QTest::addRow("getFirstCustomData")
        << TRow{[](WrBaseGraphicsItem& aItem) { return QVariant(aItem.getFirstCustomData(cTypeX)); }, "getCustomData()",
                {}, cEntryX, QVariantMap()};
    // The slot's signature takes const bool&, and the log must show that exact spelling.
    QTest::addRow("makeActive") << TRow{[](WrBaseGraphicsItem& aItem) { aItem.makeActive(true); return QVariant(); },
                                        "makeActive(const bool&)", {true}, {}, {}};
    QTest::addRow("delCustomData")
        << TRow{[](WrBaseGraphicsItem& aItem) { aItem.delCustomData(cTypeY); return QVariant(); },
                "delCustomData(const QUuid&)", {cTypeY}, {}, {}};
    QTest::addRow("delCustomDataId")
        << TRow{[](WrBaseGraphicsItem& aItem) { aItem.delCustomDataId(cTypeY); return QVariant(); },
                "delCustomDataId(const QUuid&)", {cTypeY}, {}, {}};
    // The pointer travels as a QObject* inside a QVariant; both the link and the delink rows send
    // linkTarget.
    QTest::addRow("linkObject")
        << TRow{[target](WrBaseGraphicsItem& aItem) { aItem.linkObject(target); return QVariant(); },
                "linkObject(QObject*)", {QVariant::fromValue(target)}, {}, {}};
    QTest::addRow("delinkObject")
        << TRow{[target](WrBaseGraphicsItem& aItem) { aItem.delinkObject(target); return QVariant(); },
                "delinkObject(QObject*)", {QVariant::fromValue(target)}, {}, {}};
    // callsReachTheHost links the item to linkedItem, so linkedItem's id is the one the host
    // answers. The bare widget yields an empty set.
    QTest::addRow("links") << TRow{[](WrBaseGraphicsItem& aItem) { return QVariant::fromValue(aItem.links()); },
                                   "links()", {}, QVariant::fromValue(QSet<QUuid>{linkedItem.id}),
                                   QVariant::fromValue(QSet<QUuid>())};
    // MessageType 7 reaches the host as the plain int 7.
    QTest::addRow("sendMessage")
        << TRow{[](WrBaseGraphicsItem& aItem) { aItem.sendMessage(static_cast<MessageType>(7), "hello"); return QVariant(); },
                "sendMessage(int,QVariant)", {7, "hello"}, {}, {}};
    QTest::addRow("getSharedDataIds")
        << TRow{[](WrBaseGraphicsItem& aItem) { return QVariant::fromValue(aItem.getSharedDataIds()); },
                "getSharedDataIds()", {}, QVariant::fromValue(QSet<QUuid>{cTypeX}), QVariant::fromValue(QSet<QUuid>())};
    // autoIntegrals and autoMultiplets share one slot, where 1 selects integrals and 0 selects
    // multiplets. clearIntegrals and clearMultiplets use the same values.
    QTest::addRow("autoIntegrals") << TRow{[](WrBaseGraphicsItem& aItem) { aItem.autoIntegrals(); return QVariant(); },
                                           "autoIntegralsOrMultiplets(int)", {1}, {}, {}};
    QTest::addRow("autoMultiplets") << TRow{[](WrBaseGraphicsItem& aItem) { aItem.autoMultiplets(); return QVariant(); },
                                            "autoIntegralsOrMultiplets(int)", {0}, {}, {}};
    QTest::addRow("autoPeaks") << TRow{[](WrBaseGraphicsItem& aItem) { aItem.autoPeaks(true); return QVariant(); },
                                       "autoPeaks(bool)", {true}, {}, {}};
    // The overload with options goes to a separate two-argument slot, with the map first.
    QTest::addRow("autoPeaks with options")
        << TRow{[](WrBaseGraphicsItem& aItem) { aItem.autoPeaks(cOptions, false); return QVariant(); },
                "autoPeaks(QVariantMap,bool)", {cOptions, false}, {}, {}};
    QTest::addRow("autoBins") << TRow{[](WrBaseGraphicsItem& aItem) { aItem.autoBins(); return QVariant(); },
                                      "autoBins()", {}, {}, {}};
    QTest::addRow("clearIntegrals") << TRow{[](WrBaseGraphicsItem& aItem) { aItem.clearIntegrals(); return QVariant(); },
                                            "clearIntegralsOrMultiplets(int)", {1}, {}, {}};
    QTest::addRow("clearMultiplets")
        << TRow{[](WrBaseGraphicsItem& aItem) { aItem.clearMultiplets(); return QVariant(); },
                "clearIntegralsOrMultiplets(int)", {0}, {}, {}};
    QTest::addRow("clearPeaks") << TRow{[](WrBaseGraphicsItem& aItem) { aItem.clearPeaks(); return QVariant(); },
                                        "clearPeaks()", {}, {}, {}};
    QTest::addRow("clearBins") << TRow{[](WrBaseGraphicsItem& aItem) { aItem.clearBins(); return QVariant(); },
                                       "clearBins()", {}, {}, {}};
    QTest::addRow("clearAnalysis") << TRow{[](WrBaseGraphicsItem& aItem) { aItem.clearAnalysis(); return QVariant(); },
                                           "clearAnalysis()", {}, {}, {}};
    // Only whether the answer is null is compared: true for the item, false for the bare widget.
    QTest::addRow("addMultipletOrIntegral")
        << TRow{[](WrBaseGraphicsItem& aItem) { return QVariant(!aItem.addMultipletOrIntegral(1, 2, 3, 4).isNull()); },
                "addMultipletOrIntegral(int,int,int,int)", {1, 2, 3, 4}, true, false};
    // Three positions give three entries from the item and none from the bare widget. The slot's
    // QVector<int> is the same type as QList<int> in Qt 6.
    QTest::addRow("addPeaks1D")
        << TRow{[](WrBaseGraphicsItem& aItem) { return QVariant(int(aItem.addPeaks1D({5, 6, 7}).size())); },
                "addPeaks1D(QVector<int>)", {QVariant::fromValue(QList<int>{5, 6, 7})}, 3, 0};
    // ids holds cTypeX and cTypeY and must arrive as a single QVariant argument.
    QTest::addRow("changePeaksClass")
        << TRow{[ids](WrBaseGraphicsItem& aItem) { aItem.changePeaksClass(ids, 2, "solvent"); return QVariant(); },
                "changePeaksClass(QVector<QUuid>,int,QString)", {QVariant::fromValue(ids), 2, "solvent"}, {}, {}};
    QTest::addRow("changeIntegralsClass")
        << TRow{[ids](WrBaseGraphicsItem& aItem) { aItem.changeIntegralsClass(ids, 3); return QVariant(); },
                "changeIntegralsClass(QVector<QUuid>,int)", {QVariant::fromValue(ids), 3}, {}, {}};
    QTest::addRow("delMultipletOrIntegral")
        << TRow{[](WrBaseGraphicsItem& aItem) { aItem.delMultipletOrIntegral(cTypeY, 1); return QVariant(); },
                "delMultipletOrIntegral(QUuid,int)", {cTypeY, 1}, {}, {}};
    // The three table rows expect an item of TableItem type and the report row expects ReportItem.
    // A failed call gives a wrapper of null, and so 0.
    QTest::addRow("addParamsTable")
        << TRow{[](WrBaseGraphicsItem& aItem) { return itemType(aItem.addParamsTable()); }, "addParamsTable()", {},
                int(WBaseGraphicsItem::TableItem), 0};
    QTest::addRow("addPeaksTable")
        << TRow{[](WrBaseGraphicsItem& aItem) { return itemType(aItem.addPeaksTable()); }, "addPeaksTable()", {},
                int(WBaseGraphicsItem::TableItem), 0};
    QTest::addRow("addIntegralsTable")
        << TRow{[](WrBaseGraphicsItem& aItem) { return itemType(aItem.addIntegralsTable()); }, "addIntegralsTable()",
                {}, int(WBaseGraphicsItem::TableItem), 0};
    QTest::addRow("addMultipletReport")
        << TRow{[](WrBaseGraphicsItem& aItem) { return itemType(aItem.addMultipletReport(2)); },
                "addMultipletReport(int)", {2}, int(WBaseGraphicsItem::ReportItem), 0};
    // The getNMRData() call must come back wrapping an object of class TOzNMRData.
    QTest::addRow("nmrData") << TRow{[](WrBaseGraphicsItem& aItem) { return className(aItem.nmrData().object); },
                                     "getNMRData()", {}, "TOzNMRData", QString()};
    QTest::addRow("updatePlot") << TRow{[](WrBaseGraphicsItem& aItem) { aItem.updatePlot(); return QVariant(); },
                                        "updatePlot()", {}, {}, {}};
    QTest::addRow("setHighlightedLabel")
        << TRow{[ids](WrBaseGraphicsItem& aItem) { aItem.setHighlightedLabel(ids, true); return QVariant(); },
                "setHighlightedLabel(QList<QUuid>,bool)", {QVariant::fromValue(ids), true}, {}, {}};
    QTest::addRow("applyProcessing")
        << TRow{[](WrBaseGraphicsItem& aItem) { aItem.applyProcessing(cOptions); return QVariant(); },
                "applyProcessing(QVariantMap)", {cOptions}, {}, {}};
    // addSpectrum reaches the slot named addSpectrumFromFile, with const-qualified parameter types
    // in the log.
    QTest::addRow("addSpectrum")
        << TRow{[](WrBaseGraphicsItem& aItem) { return QVariant(!aItem.addSpectrum("/data/h1.fid", true).isNull()); },
                "addSpectrumFromFile(const QString&,const bool)", {"/data/h1.fid", true}, true, false};
    QTest::addRow("deleteSpectrum")
        << TRow{[](WrBaseGraphicsItem& aItem) { aItem.deleteSpectrum(cSpectrumId, false); return QVariant(); },
                "deleteSpectrum(const QUuid&,const bool)", {cSpectrumId, false}, {}, {}};
    // Only a positive creation number counts as an answer.
    QTest::addRow("creationNo") << TRow{[](WrBaseGraphicsItem& aItem) { return QVariant(aItem.creationNo() > 0); },
                                        "creationNo()", {}, true, false};
    QTest::addRow("setNumNucStringForMultIntg")
        << TRow{[](WrBaseGraphicsItem& aItem) { aItem.setNumNucStringForMultIntg(cSpectrumId, "3H"); return QVariant(); },
                "setNumNucStringForMultIntg(QUuid,QString)", {cSpectrumId, "3H"}, {}, {}};
    // molMap answers the molecule the item is given in callsReachTheHost.
    QTest::addRow("molMap") << TRow{[](WrBaseGraphicsItem& aItem) { return QVariant(aItem.molMap()); }, "molMap()", {},
                                    cMolecule, QVariantMap()};
    QTest::addRow("setMolMap") << TRow{[](WrBaseGraphicsItem& aItem) { aItem.setMolMap(cMolecule); return QVariant(); },
                                       "setMolMap(QVariantMap)", {cMolecule}, {}, {}};
    // The list of widget pointers must reach the host as one argument, followed by the flag and
    // the 10.
    QTest::addRow("stackSpectraNoAnimation")
        << TRow{[stacked](WrBaseGraphicsItem& aItem) { aItem.stackSpectraNoAnimation(stacked, true, 10); return QVariant(); },
                "stackSpectraNoAnimation(QList<QGraphicsWidget*>,bool,int)", {QVariant::fromValue(stacked), true, 10},
                {}, {}};
    QTest::addRow("stackToPseudo2D")
        << TRow{[](WrBaseGraphicsItem& aItem) { aItem.stackToPseudo2D(false); return QVariant(); },
                "stackToPseudo2D(bool)", {false}, {}, {}};
    // The nine view values must arrive in this order: the four doubles, then the two ints, then
    // the three flags.
    QTest::addRow("setView")
        << TRow{[](WrBaseGraphicsItem& aItem) {
                    aItem.setView(10.5, -0.5, -1.0, 100.0, 1, 2, true, false, true);
                    return QVariant();
                },
                "setView(double,double,double,double,int,int,bool,bool,bool)",
                {10.5, -0.5, -1.0, 100.0, 1, 2, true, false, true}, {}, {}};
}

void TestWrBaseGraphicsItem::callsReachTheHost()
{
    QFETCH(TRow, row);
    // A fresh scene and item for each row keep one row's calls out of the next row's log.
    WOzMainScene scene;
    auto* item = new WBaseGraphicsItem(WBaseGraphicsItem::NMRItem);
    // Custom data, molecule and link are set so that the getter rows have their expected answers
    // to return.
    item->customData = {cEntryX};
    item->molecule = cMolecule;
    item->linkObject(&linkedItem);
    // The scene takes ownership of the item and deletes it when the scene goes at the end of the
    // row.
    scene.addItem(item);
    // The bare widget stands for an object without the host's slots; the last field of each row is
    // what the wrapper must answer for it.
    QGraphicsWidget bare;
    verifyWrapperRow(row, static_cast<QGraphicsWidget*>(item), item->callLog, &bare);
}

void TestWrBaseGraphicsItem::customDataOfOneKind_data()
{
    QTest::addColumn<QVariantList>("entries");
    QTest::addColumn<QUuid>("typeId");
    QTest::addColumn<QVariantList>("expected");

    const QVariantMap entryY{{"DataTypeID", cTypeY}};
    const QVariantMap otherX{{"DataTypeID", cTypeX}, {"Value", 2}};
    // Matching entries come back in the order the item holds them, skipping entryY in between.
    QTest::addRow("one kind, in the host's order") << QVariantList{cEntryX, entryY, otherX} << cTypeX
                                                   << QVariantList{cEntryX, otherX};
    // Asked for cMultiplets, entries with a MultipletsDetailsData key are taken whatever their
    // DataTypeID, even an invalid one, while cEntryX is not taken.
    QTest::addRow("multiplets fallback, whatever the kind")
        << QVariantList{multipletsDetails(cTypeY), cEntryX, multipletsDetails(QVariant())} << cMultiplets
        << QVariantList{multipletsDetails(cTypeY), multipletsDetails(QVariant())};
    // Once an entry carries cMultiplets as its identifier, only that entry is returned and the
    // key-based fallback is dropped.
    QTest::addRow("multiplets by identifier, no fallback")
        << QVariantList{multipletsDetails(cTypeY), QVariantMap{{"DataTypeID", cMultiplets}}}
        << cMultiplets << QVariantList{QVariantMap{{"DataTypeID", cMultiplets}}};
    // The key only has to be present; an invalid value under it still counts.
    QTest::addRow("fallback holds an invalid value")
        << QVariantList{QVariantMap{{"MultipletsDetailsData", QVariant()}}} << cMultiplets
        << QVariantList{QVariantMap{{"MultipletsDetailsData", QVariant()}}};
    QTest::addRow("no fallback for other kinds") << QVariantList{multipletsDetails(cTypeY)} << cTypeX << QVariantList();
    // A lowercased key does not trigger the fallback, so nothing is found.
    QTest::addRow("fallback key is case-sensitive")
        << QVariantList{QVariantMap{{"multipletsdetailsdata", 1}}} << cMultiplets << QVariantList();
    // A DataTypeID stored as the UUID's text also matches, and the entry comes back still holding
    // text.
    QTest::addRow("identifier as text") << QVariantList{QVariantMap{{"DataTypeID", cTypeX.toString()}}} << cTypeX
                                        << QVariantList{QVariantMap{{"DataTypeID", cTypeX.toString()}}};
    // A null QUuid gathers entries whose identifier is no UUID, that are not maps, or that lack
    // DataTypeID. cEntryX, with a real identifier, is left out.
    QTest::addRow("null identifier takes the unusable ones")
        << QVariantList{QVariantMap{{"DataTypeID", "no uuid"}}, QString("no map"), QVariantMap{{"Other", 1}}, cEntryX}
        << QUuid() << QVariantList{QVariantMap{{"DataTypeID", "no uuid"}}, QString("no map"), QVariantMap{{"Other", 1}}};
}

void TestWrBaseGraphicsItem::customDataOfOneKind()
{
    QFETCH(QVariantList, entries);
    QFETCH(QUuid, typeId);
    QFETCH(QVariantList, expected);
    WBaseGraphicsItem item(WBaseGraphicsItem::NMRItem);
    item.customData = entries;

    // A plain item with no scene is enough, since the filtering works on what the item holds.
    const QVariantList found = WrBaseGraphicsItem(&item).getCustomDataList(typeId);

    QCOMPARE(found, expected);
    // QVariant equality can convert between types, so each entry's meta-type is also compared.
    // This catches an entry that comes back converted, such as a text identifier turned into a
    // QUuid.
    for (qsizetype i = 0; i < found.size(); ++i)
        QCOMPARE(found.at(i).metaType(), expected.at(i).metaType());
}

void TestWrBaseGraphicsItem::firstCustomData()
{
    WBaseGraphicsItem item(WBaseGraphicsItem::NMRItem);
    const QVariantMap secondX{{"DataTypeID", cTypeX}, {"Value", 2}};
    item.customData = {QVariantMap{{"DataTypeID", cTypeY}}, cEntryX, secondX};
    WrBaseGraphicsItem wrapper(&item);

    // The first cTypeX entry in order wins over secondX, and the type-Y entry before it is
    // skipped.
    QCOMPARE(wrapper.getFirstCustomData(cTypeX), cEntryX);
    // No entry of that kind and no fallback key give an empty map.
    QCOMPARE(wrapper.getFirstCustomData(cMultiplets), QVariantMap());
    // A wrapper of null also answers an empty map.
    QCOMPARE(WrBaseGraphicsItem().getFirstCustomData(cTypeX), QVariantMap());
}

void TestWrBaseGraphicsItem::originalFileName()
{
    WBaseGraphicsItem item(WBaseGraphicsItem::MoleculeItem);
    item.originalFileName = QStringLiteral("/data/ethanol.sdf");
    // The path is read from the item's own field.
    QCOMPARE(WrBaseGraphicsItem(&item).originalFileName(), "/data/ethanol.sdf");

    QGraphicsWidget bare;
    // A plain widget, which lacks that field, and a wrapper of null both give an empty string.
    QCOMPARE(WrBaseGraphicsItem(&bare).originalFileName(), QString());
    QCOMPARE(WrBaseGraphicsItem().originalFileName(), QString());
}

void TestWrBaseGraphicsItem::nmrPlot()
{
    WBaseGraphicsItem item(WBaseGraphicsItem::NMRItem);
    QVERIFY(item.nmrPlot());
    // The wrapper's plot is the very object the item returns.
    QCOMPARE(WrBaseGraphicsItem(&item).nmrPlot().object, item.nmrPlot());

    // A property of another pointer type converts when the object is a widget.
    QGraphicsWidget bare;
    QGraphicsWidget plot;
    bare.setProperty("nmrPlot", QVariant::fromValue(static_cast<QObject*>(&plot)));
    QCOMPARE(WrBaseGraphicsItem(&bare).nmrPlot().object, &plot);
    QObject notAWidget;
    bare.setProperty("nmrPlot", QVariant::fromValue(&notAWidget));
    // Replacing the property with a QObject that is not a widget gives null.
    QCOMPARE(WrBaseGraphicsItem(&bare).nmrPlot().object, nullptr);

    // A wrapper of null gives a plot wrapper of null.
    QCOMPARE(WrBaseGraphicsItem().nmrPlot().object, nullptr);
}

void TestWrBaseGraphicsItem::nmrDataAndPlotOfOtherItems()
{
    WBaseGraphicsItem text(WBaseGraphicsItem::TextItem);
    WrBaseGraphicsItem wrapper(&text);
    // A text item has neither NMR data nor a plot, so both come back wrapping null.
    QCOMPARE(wrapper.nmrData().object, nullptr);
    QCOMPARE(wrapper.nmrPlot().object, nullptr);
    // Wrappers of null from a failed call answer defaults all the way down.
    QCOMPARE(wrapper.nmrData().xUnitsString(), QString());
    // is1D() on the plot wrapper of null answers false.
    QVERIFY(!wrapper.nmrPlot().is1D());
}

QTEST_MAIN(TestWrBaseGraphicsItem)
#include "tst_wrbasegraphicsitem.moc"
