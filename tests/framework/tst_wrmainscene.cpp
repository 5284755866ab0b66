#include "hostscene.h"
#include "testsupport.h"
#include "wrappertable.h"
#include "wrmainscene.h"

#include <QGraphicsRectItem>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUndoStack>

#include <memory>
#include <stdexcept>

namespace {

using TRow = TWrapperRow<WrMainScene>;

// Serves both as the DataTypeID inside cData and as the key that the custom-data rows look up, so
// getCustomData can find the map the host is seeded with.
const QUuid cTypeX("{2d6a3f0e-8b1c-4e57-a3f9-1c0d5b7e9a21}");
// The document data the host stores before each row; the getCustomData row expects exactly this
// map back.
const QVariantMap cData{{"DataTypeID", cTypeX}, {"Value", 1}};
const QVariantMap cMolecule{{"Name", "ethanol"}};
// Geometry of the seeded text item and the rectangle passed to the item-creating and layout rows.
const QRectF cItemRect(50, 60, 200, 100);
// The host's pages are 595 x 842 with a margin of 36.
const QSizeF cPrintSize(523, 770);

// Reduces a returned wrapper item to its object's type, so rows can compare it with an int; a null
// object gives 0, which matches the default value in those rows.
QVariant itemType(const WrBaseGraphicsItem& aItem)
{
    return aItem.object ? aItem.object->type() : 0;
}

// Keeps order and any null entries, so QCOMPARE checks pointer identity and order against the
// scene's own items.
QList<QGraphicsWidget*> objectsOf(const QList<WrBaseGraphicsItem>& aItems)
{
    QList<QGraphicsWidget*> objects;
    for (const WrBaseGraphicsItem& item : aItems)
        objects.append(item.object);
    return objects;
}

// The scene takes ownership of the new item and deletes it along with itself, so callers only keep
// the pointer.
WBaseGraphicsItem* addCanvasItem(QGraphicsScene& aScene, WBaseGraphicsItem::ItemType aType, qreal aZ)
{
    auto* item = new WBaseGraphicsItem(aType);
    item->setZValue(aZ);
    aScene.addItem(item);
    return item;
}

} // namespace

// A host scene whose save fails with an exception; the wrapper finds this class's saveFile first.
class WThrowingScene : public WOzMainScene
{
    Q_OBJECT

public:
    // Throws instead of logging the call, so the test can check what the wrapper leaves in
    // saveFileOptions after a failed host save.
    Q_INVOKABLE void saveFile(const QString&, const QString&) { throw std::runtime_error("disk full"); }
};

// Lets QTest carry a whole row as a single data column.
Q_DECLARE_METATYPE(TRow)

class TestWrMainScene : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void callsReachTheHost_data();
    void callsReachTheHost();
    void itemsAreCanvasItemsTopmostFirst();
    void itemsOfOneType();
    void itemsOfASceneOfNullRaise();
    void selectedItemsDropNullEntries();
    void createMolItemFromSdfData();
    void saveFileOnASceneWithoutTheProperty();
    void saveFileWaitsForTheRunningSave_data();
    void saveFileWaitsForTheRunningSave();
    void saveFileInsideASaveDoesNotWait();
    void saveFileStopsWaitingWhenTheSceneIsDestroyed();
    void undoCommandWithOneFunctionPassesItTwice();
    void undoCommandWithTwoFunctions();
    void undoCommandWithATarget();

private:
    // Holds document.oz for the rows that open or replace from a file; it lives for the whole test
    // case.
    QTemporaryDir folder;
    // Written in initTestCase, which QTest runs before any _data function, so the rows can capture
    // the path by value.
    QString existingFile;
    // Objects the rows pass by pointer; they must exist before the table is built.
    QWidget customWidget;
    QObject tableModel;
    QGraphicsWidget listedA;
    QGraphicsWidget listedB;
    // A plain item that no scene owns; callsReachTheHost detaches it after each row.
    QGraphicsRectItem looseItem;
    // Only its address is used, as the void* target of the targeted undo row.
    int undoTarget = 0;
};

// Creates a real file with "{}" as its contents, so the file-based rows pass an existing path to
// the host.
void TestWrMainScene::initTestCase()
{
    QVERIFY(folder.isValid());
    existingFile = folder.filePath("document.oz");
    QVERIFY(TestSupport::writeFile(existingFile, "{}"));
}

void TestWrMainScene::callsReachTheHost_data()
{
    QTest::addColumn<TRow>("row");
    // Rows capture plain pointers to the members, so the lambdas and the expected argument lists
    // refer to the same objects.
    QWidget* widget = &customWidget;
    QObject* model = &tableModel;
    QGraphicsItem* loose = &looseItem;
    QGraphicsWidget* itemA = &listedA;
    QGraphicsWidget* itemB = &listedB;
    void* target = &undoTarget;
    const QList<QGraphicsWidget*> listed{itemA, itemB};
    const QString file = existingFile;
    const QByteArray sdf = TestSupport::sdfRecord("ethanol");
    // No-op callbacks for the undo rows; the expected argument lists hold a default-constructed
    // TOzApplyValue or TOzApplyTargetValue in their place.
    const auto applyValue = [](QVariant) {};
    const auto applyTargetValue = [](void*, QVariant) {};

    QTest::addRow("addCustomItem")
        << TRow{[widget](WrMainScene& aScene) { return itemType(aScene.addCustomItem(widget, true, false)); },
                "addCustomItem(QWidget*,bool,bool)", {QVariant::fromValue(widget), true, false},
                int(WBaseGraphicsItem::CustomItem), 0};
    QTest::addRow("addCustomTableItem")
        << TRow{[model](WrMainScene& aScene) { return itemType(aScene.addCustomTableItem(model, true)); },
                "addCustomTableItem(QObject*,bool)", {QVariant::fromValue(model), true},
                int(WBaseGraphicsItem::TableItem), 0};
    // Pages are 595 x 842 with a margin of 36, so page (1, 0) starts at x = 595, and its printable
    // area starts at (595 + 36, 36) = (631, 36), with a size of 523 x 770.
    QTest::addRow("printRect of a page")
        << TRow{[](WrMainScene& aScene) { return QVariant(aScene.printRect(1, 0)); }, "printRect(int,int)", {1, 0},
                QRectF(QPointF(631, 36), cPrintSize), QRectF()};
    // The point (700, 900) lies in column 1 (595 to 1190) and row 1 (842 to 1684), so the print
    // area starts at (631, 842 + 36 = 878).
    QTest::addRow("printRect at a point")
        << TRow{[](WrMainScene& aScene) { return QVariant(aScene.printRect(QPointF(700, 900))); },
                "printRect(const QPointF&)", {QPointF(700, 900)}, QRectF(QPointF(631, 878), cPrintSize), QRectF()};
    // A small rectangle near the origin falls inside page (0, 0), so only the margin shifts it, to
    // (36, 36).
    QTest::addRow("printRect of a rectangle")
        << TRow{[](WrMainScene& aScene) { return QVariant(aScene.printRect(QRectF(10, 10, 20, 20))); },
                "printRect(const QRectF &)", {QRectF(10, 10, 20, 20)}, QRectF(QPointF(36, 36), cPrintSize), QRectF()};
    // Page (2, 1) starts at (2 * 595, 1 * 842) = (1190, 842).
    QTest::addRow("pageRect of a page")
        << TRow{[](WrMainScene& aScene) { return QVariant(aScene.pageRect(2, 1)); }, "pageRect(int,int)", {2, 1},
                QRectF(1190, 842, 595, 842), QRectF()};
    // A negative x falls into column -1, so the page starts at x = -595 and not at 0.
    QTest::addRow("pageRect at a point")
        << TRow{[](WrMainScene& aScene) { return QVariant(aScene.pageRect(QPointF(-1, 10))); },
                "pageRect(const QPointF&)", {QPointF(-1, 10)}, QRectF(-595, 0, 595, 842), QRectF()};
    // 1200 / 595 rounds down to 2 and 900 / 842 rounds down to 1, which gives page (2, 1).
    QTest::addRow("pageIndex")
        << TRow{[](WrMainScene& aScene) { return QVariant(aScene.pageIndex(QPointF(1200, 900))); },
                "pageIndex(const QPointF&)", {QPointF(1200, 900)}, QPoint(2, 1), QPoint()};
    QTest::addRow("createTextItem")
        << TRow{[](WrMainScene& aScene) { return itemType(aScene.createTextItem(QRectF(0, 0, 80, 20))); },
                "createTextItem(const QRectF&)", {QRectF(0, 0, 80, 20)}, int(WBaseGraphicsItem::TextItem), 0};
    QTest::addRow("createMolItem")
        << TRow{[](WrMainScene& aScene) { return itemType(aScene.createMolItem(cItemRect, cMolecule, true, false)); },
                "createMolItem(const QRectF&,const QVariantMap&,const bool,const bool)",
                {cItemRect, cMolecule, true, false}, int(WBaseGraphicsItem::MoleculeItem), 0};
    QTest::addRow("createNMRItem")
        << TRow{[](WrMainScene& aScene) { return itemType(aScene.createNMRItem(cItemRect, cData, false)); },
                "createNMRItem(const QRectF&,const QVariantMap&,const bool)", {cItemRect, cData, false},
                int(WBaseGraphicsItem::NMRItem), 0};
    QTest::addRow("deleteSelected")
        << TRow{[](WrMainScene& aScene) { aScene.deleteSelected(); return QVariant(); }, "deleteSelected()", {}, {}, {}};
    // The host counts the one seeded item.
    QTest::addRow("toMap") << TRow{[](WrMainScene& aScene) { return QVariant(aScene.toMap(false)); }, "toMap(bool)",
                                   {false}, QVariantMap{{"ItemCount", 1}}, QVariantMap()};
    QTest::addRow("fromMap") << TRow{[](WrMainScene& aScene) { aScene.fromMap(cData, true); return QVariant(); },
                                     "fromMap(const QVariantMap&,bool)", {cData, true}, {}, {}};
    QTest::addRow("savePDF") << TRow{[](WrMainScene& aScene) { aScene.savePDF("/out/doc.pdf"); return QVariant(); },
                                     "savePDF(QString)", {"/out/doc.pdf"}, {}, {}};
    QTest::addRow("prepareForSave")
        << TRow{[](WrMainScene& aScene) { aScene.prepareForSave(); return QVariant(); }, "prepareForSave()", {}, {}, {}};
    // The signature names two strings, yet the expected log ends with the options map as well;
    // saveFileWaitsForTheRunningSave checks that same last argument.
    QTest::addRow("saveFile")
        << TRow{[](WrMainScene& aScene) { aScene.saveFile("/out/doc.oz", "oz", cData); return QVariant(); },
                "saveFile(QString,QString)", {"/out/doc.oz", "oz", cData}, {}, {}};
    // Uses the file written in initTestCase, so the host sees a path that exists.
    QTest::addRow("openFiles")
        << TRow{[file](WrMainScene& aScene) { return QVariant(aScene.openFiles({file}, cItemRect, "oz")); },
                "openFiles(const QStringList&,const QRectF&,const QString&)", {QStringList{file}, cItemRect, "oz"},
                true, false};
    QTest::addRow("createMolItemFromSdfData")
        << TRow{[sdf](WrMainScene& aScene) { return QVariant(aScene.createMolItemFromSdfData(sdf, QRectF())); },
                "createMolItemFromSdfData(const QByteArray&,const QRectF&)", {sdf, QRectF()}, true, false};
    QTest::addRow("replaceDocumentContentsFromFile")
        << TRow{[file](WrMainScene& aScene) {
                    return QVariant(aScene.replaceDocumentContentsFromFile(file, true, cTypeX));
                },
                "replaceDocumentContentsFromFile(const QString&,bool,const QUuid&)", {file, true, cTypeX}, true, false};
    QTest::addRow("replaceCurrentItemFromFile")
        << TRow{[file](WrMainScene& aScene) { return QVariant(aScene.replaceCurrentItemFromFile(file, cTypeX, "oz")); },
                "replaceCurrentItemFromFile(const QString&,const QUuid&,const QString&)", {file, cTypeX, "oz"}, true,
                false};
    QTest::addRow("layoutWidgetItems")
        << TRow{[listed](WrMainScene& aScene) { aScene.layoutWidgetItems(listed, cItemRect); return QVariant(); },
                "layoutWidgetItems(QList<QGraphicsWidget*>,const QRectF)", {QVariant::fromValue(listed), cItemRect},
                {}, {}};
    QTest::addRow("addItem") << TRow{[loose](WrMainScene& aScene) { aScene.addItem(loose, true); return QVariant(); },
                                     "addItem(QGraphicsItem*,bool)", {QVariant::fromValue(loose), true}, {}, {}};
    QTest::addRow("addItemOnBottom")
        << TRow{[itemA, itemB](WrMainScene& aScene) { aScene.addItemOnBottom(itemA, itemB, 12.5, false); return QVariant(); },
                "addItemOnBottom(QGraphicsWidget*,QGraphicsWidget*,double,bool)",
                {QVariant::fromValue(itemA), QVariant::fromValue(itemB), 12.5, false}, {}, {}};
    QTest::addRow("layoutItemsVerticallyInPage")
        << TRow{[listed](WrMainScene& aScene) { aScene.layoutItemsVerticallyInPage(listed); return QVariant(); },
                "layoutItemsVerticallyInPage(QList<QGraphicsWidget*>)", {QVariant::fromValue(listed)}, {}, {}};
    QTest::addRow("linkItems") << TRow{[listed](WrMainScene& aScene) { aScene.linkItems(listed); return QVariant(); },
                                       "linkItems(QList<QGraphicsWidget*>)", {QVariant::fromValue(listed)}, {}, {}};
    QTest::addRow("unlinkItems")
        << TRow{[listed](WrMainScene& aScene) { aScene.unlinkItems(listed); return QVariant(); },
                "unlinkItems(QList<QGraphicsWidget*>)", {QVariant::fromValue(listed)}, {}, {}};
    QTest::addRow("zoomOutToAll")
        << TRow{[](WrMainScene& aScene) { aScene.zoomOutToAll(); return QVariant(); }, "zoomOutToAll()", {}, {}, {}};
    QTest::addRow("zoomIn") << TRow{[](WrMainScene& aScene) { aScene.zoomIn(); return QVariant(); }, "zoomIn()", {}, {}, {}};
    // The wrapper method is expected to reach the host's selectedBGItemsToPlugin; the one seeded
    // selected item gives a size of 1.
    QTest::addRow("selectedBGItems")
        << TRow{[](WrMainScene& aScene) { return QVariant(int(aScene.selectedBGItems().size())); },
                "selectedBGItemsToPlugin()", {}, 1, 0};
    // True because callsReachTheHost paints the host background black.
    QTest::addRow("darkBackground")
        << TRow{[](WrMainScene& aScene) { return QVariant(aScene.darkBackground()); }, "darkBackground()", {}, true, false};
    // The wrapper is called without a widget, and the host is expected to receive a null
    // QGraphicsWidget* as the second argument.
    QTest::addRow("setCustomData")
        << TRow{[](WrMainScene& aScene) { aScene.setCustomData(cData); return QVariant(); },
                "setCustomData(QVariantMap,QGraphicsWidget*)", {cData, QVariant::fromValue<QGraphicsWidget*>(nullptr)},
                {}, {}};
    QTest::addRow("delCustomData")
        << TRow{[](WrMainScene& aScene) { aScene.delCustomData(cTypeX); return QVariant(); },
                "delCustomData(QUuid,QGraphicsWidget*)", {cTypeX, QVariant::fromValue<QGraphicsWidget*>(nullptr)}, {},
                {}};
    // Returns the map that callsReachTheHost stores under cTypeX.
    QTest::addRow("getCustomData")
        << TRow{[](WrMainScene& aScene) { return QVariant(aScene.getCustomData(cTypeX)); }, "getCustomData(QUuid)",
                {cTypeX}, cData, QVariantMap()};
    // Expected at the left margin x = 36, below the seeded item, whose rectangle ends at y = 160.
    QTest::addRow("getEmptyRect")
        << TRow{[](WrMainScene& aScene) { return QVariant(aScene.getEmptyRect(100, 50)); }, "getEmptyRect(int,int)",
                {100, 50}, QRectF(36, 180, 100, 50), QRectF()};
    QTest::addRow("addUndoCommand with a target")
        << TRow{[target, applyTargetValue](WrMainScene& aScene) {
                    aScene.addUndoCommand("Move", target, 1, 2, applyTargetValue);
                    return QVariant();
                },
                "addUndoCommand(QString,void*,QVariant,QVariant,std::function<void(void*,QVariant)>)",
                {"Move", QVariant::fromValue(target), 1, 2, QVariant::fromValue(TOzApplyTargetValue())}, {}, {}};
    // One function is given, and the host is expected to receive it in both function slots.
    QTest::addRow("addUndoCommand with one function")
        << TRow{[applyValue](WrMainScene& aScene) {
                    aScene.addUndoCommand("Rename", "old", "new", applyValue, true);
                    return QVariant();
                },
                "addUndoCommand(QString,QVariant,QVariant,std::function<void(QVariant)>,std::function<void(QVariant)>,"
                "bool)",
                {"Rename", "old", "new", QVariant::fromValue(TOzApplyValue()), QVariant::fromValue(TOzApplyValue()),
                 true},
                {}, {}};
    // Both slots receive a function, and the flag is passed on as false.
    QTest::addRow("addUndoCommand with two functions")
        << TRow{[applyValue](WrMainScene& aScene) {
                    aScene.addUndoCommand("Resize", 1.5, 3.0, applyValue, applyValue, false);
                    return QVariant();
                },
                "addUndoCommand(QString,QVariant,QVariant,std::function<void(QVariant)>,std::function<void(QVariant)>,"
                "bool)",
                {"Resize", 1.5, 3.0, QVariant::fromValue(TOzApplyValue()), QVariant::fromValue(TOzApplyValue()), false},
                {}, {}};
}

// The host scene holds one selected canvas item, document data of type X and a dark background.
void TestWrMainScene::callsReachTheHost()
{
    QFETCH(TRow, row);
    // Built fresh for each row, so logs and items from one row never reach the next.
    WOzMainScene host;
    auto* item = addCanvasItem(host, WBaseGraphicsItem::TextItem, 0);
    item->setGeometry(cItemRect);
    item->setSelected(true);
    host.setCustomData(cData, nullptr);
    host.setBackgroundBrush(Qt::black);
    // The bare scene used for the row's default value.
    QGraphicsScene bare;

    // Passed as its QGraphicsScene base, as the wrapper holds it.
    verifyWrapperRow(row, static_cast<QGraphicsScene*>(&host), host.callLog, &bare);

    // The addItem row puts the member item into the host, which is destroyed at the end of this
    // function and would otherwise delete that member.
    if (looseItem.scene())
        looseItem.scene()->removeItem(&looseItem);
}

// The z values run 4, 3, 2, 1 over a canvas item, a plain rectangle, a plain QGraphicsWidget and a
// second canvas item; only the two canvas items may come back, ordered from the highest z down.
void TestWrMainScene::itemsAreCanvasItemsTopmostFirst()
{
    WOzMainScene scene;
    auto* itemA = addCanvasItem(scene, WBaseGraphicsItem::TextItem, 4);
    scene.addRect(0, 0, 10, 10)->setZValue(3);
    auto* widget = new QGraphicsWidget;
    widget->setZValue(2);
    scene.addItem(widget);
    auto* itemB = addCanvasItem(scene, WBaseGraphicsItem::MoleculeItem, 1);

    QCOMPARE(objectsOf(WrMainScene(&scene).items()), (QList<QGraphicsWidget*>{itemA, itemB}));
}

// Filtering by the molecule type keeps both molecule items in z order (3 before 1) and skips the
// text item and the rectangle; a type with no items gives an empty list.
void TestWrMainScene::itemsOfOneType()
{
    WOzMainScene scene;
    addCanvasItem(scene, WBaseGraphicsItem::TextItem, 4);
    auto* upper = addCanvasItem(scene, WBaseGraphicsItem::MoleculeItem, 3);
    scene.addRect(0, 0, 10, 10)->setZValue(2);
    auto* lower = addCanvasItem(scene, WBaseGraphicsItem::MoleculeItem, 1);
    const WrMainScene wrapper(&scene);

    QCOMPARE(objectsOf(wrapper.items(lower->type())), (QList<QGraphicsWidget*>{upper, lower}));
    QVERIFY(wrapper.items(WBaseGraphicsItem::NMRItem).isEmpty());
}

// A default wrapper holds no scene; both overloads are expected to throw std::bad_alloc.
void TestWrMainScene::itemsOfASceneOfNullRaise()
{
    const WrMainScene none;
    QVERIFY_THROWS_EXCEPTION(std::bad_alloc, none.items());
    QVERIFY_THROWS_EXCEPTION(std::bad_alloc, none.items(WBaseGraphicsItem::TextItem));
}

// The plain rectangle is made selectable and sits between the two canvas items in z.
void TestWrMainScene::selectedItemsDropNullEntries()
{
    WOzMainScene scene;
    auto* itemA = addCanvasItem(scene, WBaseGraphicsItem::TextItem, 3);
    QGraphicsRectItem* plain = scene.addRect(0, 0, 10, 10);
    plain->setFlag(QGraphicsItem::ItemIsSelectable);
    plain->setZValue(2);
    auto* itemB = addCanvasItem(scene, WBaseGraphicsItem::NMRItem, 1);
    for (QGraphicsItem* item : {static_cast<QGraphicsItem*>(itemA), static_cast<QGraphicsItem*>(plain),
                                static_cast<QGraphicsItem*>(itemB)})
        item->setSelected(true);
    // The host itself reports the rectangle as a null entry in the middle of the list.
    QCOMPARE(scene.selectedBGItemsToPlugin(), (QList<QGraphicsWidget*>{itemA, nullptr, itemB}));

    // The wrapper's list has only the two canvas items, still in the same order.
    QCOMPARE(objectsOf(WrMainScene(&scene).selectedBGItems()), (QList<QGraphicsWidget*>{itemA, itemB}));
}

// Data that holds no record must return false and add no item; a valid record with an extra MW
// field must give exactly one molecule named "ethanol" with a non-empty geometry, even though the
// rectangle passed is empty.
void TestWrMainScene::createMolItemFromSdfData()
{
    WOzMainScene scene;
    WrMainScene wrapper(&scene);

    QVERIFY(!wrapper.createMolItemFromSdfData("no molecule here", QRectF()));
    QVERIFY(wrapper.items().isEmpty());

    QVERIFY(wrapper.createMolItemFromSdfData(TestSupport::sdfRecord("ethanol", {{"MW", "46.07"}}), QRectF()));
    const QList<WrBaseGraphicsItem> molecules = wrapper.items(WBaseGraphicsItem::MoleculeItem);
    QCOMPARE(molecules.size(), 1);
    QCOMPARE(molecules.first().molMap().value("Name"), "ethanol");
    QVERIFY(!molecules.first().object->geometry().isEmpty());
}

void TestWrMainScene::saveFileOnASceneWithoutTheProperty()
{
    QGraphicsScene bare;
    // A plain QGraphicsScene has no saveFile, so the host call logs this warning instead of
    // running.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("No such method QGraphicsScene::saveFile"));
    WrMainScene(&bare).saveFile("/out/doc.oz", "oz", cData);

    // Even so, the scene ends up with a dynamic saveFileOptions property of type QVariantMap, and
    // that map is empty.
    const QVariant options = bare.property("saveFileOptions");
    QCOMPARE(options.metaType(), QMetaType::fromType<QVariantMap>());
    QVERIFY(options.toMap().isEmpty());

    // A wrapper with no scene must return without a crash.
    WrMainScene().saveFile("/out/doc.oz", "oz", cData);
}

void TestWrMainScene::saveFileWaitsForTheRunningSave_data()
{
    QTest::addColumn<bool>("afterAThrowingSave");
    QTest::addRow("first save") << false;
    // Its host call ended with an exception: no save is under way any more, so this one is not
    // nested in it and waits like any other.
    QTest::addRow("after a host save threw") << true;
}

void TestWrMainScene::saveFileWaitsForTheRunningSave()
{
    // In the second row, a throwing save runs first on another scene, and its options must be
    // reset despite the exception.
    QFETCH(bool, afterAThrowingSave);
    if (afterAThrowingSave) {
        WThrowingScene failing;
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, WrMainScene(&failing).saveFile("/out/failed.oz", "oz", cData));
        // Left behind, the options would hold every later save of that scene for ever.
        QCOMPARE(failing.saveFileOptions, QVariantMap());
    }
    WOzMainScene scene;
    // A "Running" entry marks a save as under way, so the wrapper must hold this save until the
    // property is cleared.
    scene.saveFileOptions = {{"Running", true}};
    bool savedTooEarly = true;
    // After 20 ms the timer records whether the host has already been called, then clears the
    // options through setProperty, which ends the wait; it can only fire if the wait processes
    // events.
    QTimer::singleShot(20, &scene, [&] {
        savedTooEarly = !scene.callLog.calls.isEmpty();
        scene.setProperty("saveFileOptions", QVariantMap());
    });

    WrMainScene(&scene).saveFile("/out/doc.oz", "oz", cData);

    // The host must be called only after the running save ended, exactly once, with cData as the
    // options and the property left empty.
    QVERIFY(!savedTooEarly);
    QCOMPARE(scene.callLog.calls.size(), 1);
    QCOMPARE(scene.callLog.calls.first().arguments.last(), cData);
    QCOMPARE(scene.saveFileOptions, QVariantMap());
}

// The inner save runs from the event processing of the outer one's host call, so the outer options
// can only be reset after it; it goes ahead at once and gives the outer save its options back.
void TestWrMainScene::saveFileInsideASaveDoesNotWait()
{
    WOzMainScene scene;
    const QVariantMap innerOptions{{"Inner", true}};
    // A zero timer fires while the outer save's host call processes events, so the inner save runs
    // nested inside the outer one.
    QTimer::singleShot(0, &scene, [&] { WrMainScene(&scene).saveFile("/out/inner.oz", "oz", innerOptions); });

    WrMainScene(&scene).saveFile("/out/outer.oz", "oz", cData);

    // The inner save is logged first because it finishes inside the outer host call; afterwards
    // the options must be empty.
    QCOMPARE(scene.callLog.calls.size(), 2);
    QCOMPARE(scene.callLog.calls.at(0).arguments, (QVariantList{"/out/inner.oz", "oz", innerOptions}));
    QCOMPARE(scene.callLog.calls.at(1).arguments, (QVariantList{"/out/outer.oz", "oz", cData}));
    QCOMPARE(scene.saveFileOptions, QVariantMap());
}

// The host closes the document while a save waits for the one before it.
void TestWrMainScene::saveFileStopsWaitingWhenTheSceneIsDestroyed()
{
    // Created on the heap so the timer can delete it while the save waits.
    auto* scene = new WOzMainScene;
    const QPointer<WOzMainScene> alive(scene);
    scene->saveFileOptions = {{"Running", true}};
    // Deleting the scene must end the wait, even though "Running" is never cleared.
    QTimer::singleShot(20, [scene] { delete scene; });

    WrMainScene wrapper(scene);
    wrapper.saveFile("/out/doc.oz", "oz", cData);

    // The scene is gone, and the wrapper's object pointer must have become null rather than stay
    // dangling.
    QVERIFY(!alive);
    QCOMPARE(wrapper.object, nullptr);
}

// One function serves as both the undo and the redo function. Pushing with the flag false applies
// "new". The test then calls the functions in slots 3 and 4 directly, and undo applies "old",
// which gives new, fourth, fifth, old.
void TestWrMainScene::undoCommandWithOneFunctionPassesItTwice()
{
    WOzMainScene scene;
    QVariantList applied;
    WrMainScene(&scene).addUndoCommand("Rename", "old", "new", [&](QVariant aValue) { applied.append(aValue); }, false);

    QCOMPARE(scene.callLog.calls.size(), 1);
    const QVariantList received = scene.callLog.calls.first().arguments;
    received.at(3).value<TOzApplyValue>()("fourth");
    received.at(4).value<TOzApplyValue>()("fifth");
    scene.undoStack->undo();
    QCOMPARE(applied, (QVariantList{"new", "fourth", "fifth", "old"}));
}

// With the flag true, pushing must not run the redo function, unlike the false case above; a later
// undo and redo each call their own function once, with 1 and 2.
void TestWrMainScene::undoCommandWithTwoFunctions()
{
    WOzMainScene scene;
    QVariantList undone;
    QVariantList redone;
    WrMainScene(&scene).addUndoCommand(
        "Resize", 1, 2, [&](QVariant aValue) { undone.append(aValue); }, [&](QVariant aValue) { redone.append(aValue); },
        true);
    QVERIFY(redone.isEmpty());

    scene.undoStack->undo();
    scene.undoStack->redo();
    QCOMPARE(undone, QVariantList{1});
    QCOMPARE(redone, QVariantList{2});
}

// The target pointer is handed to the function together with the value: the push sets the width to
// 20, and undo restores 10.
void TestWrMainScene::undoCommandWithATarget()
{
    WOzMainScene scene;
    int width = 10;
    const auto setWidth = [](void* aTarget, QVariant aValue) { *static_cast<int*>(aTarget) = aValue.toInt(); };
    WrMainScene(&scene).addUndoCommand("Widen", &width, 10, 20, setWidth);
    QCOMPARE(width, 20);
    scene.undoStack->undo();
    QCOMPARE(width, 10);
}

QTEST_MAIN(TestWrMainScene)
#include "tst_wrmainscene.moc"
