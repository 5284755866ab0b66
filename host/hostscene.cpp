#include "hostscene.h"

#include <GraphMol/FileParsers/FileParsers.h>
#include <GraphMol/ROMol.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QGraphicsView>
#include <QUndoCommand>
#include <QUndoStack>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>

namespace {

// A4 in points, the host's page; pages lie in columns and rows from the scene's origin.
const QSizeF cPageSize(595, 842);
const double cPrintMargin = 36;
const double cItemSpacing = 20;
const QSizeF cNewItemSize(200, 150);

// Uses floor, not truncation, so positions left of or above the origin fall on negative pages:
// (600, -10) gives page (1, -1), since 600/595 ≈ 1.01 and -10/842 ≈ -0.01.
QPoint pageAt(const QPointF& aScenePos)
{
    return QPoint(static_cast<int>(std::floor(aScenePos.x() / cPageSize.width())),
                  static_cast<int>(std::floor(aScenePos.y() / cPageSize.height())));
}

QRectF pageGeometry(const QPoint& aPage)
{
    // Page (1, 2) starts at (595, 1684).
    return QRectF(QPointF(aPage.x() * cPageSize.width(), aPage.y() * cPageSize.height()), cPageSize);
}

QRectF printArea(const QPoint& aPage)
{
    // Trims 36 points from every side: page (0, 0) gives the rectangle (36, 36, 523, 770).
    return pageGeometry(aPage).adjusted(cPrintMargin, cPrintMargin, -cPrintMargin, -cPrintMargin);
}

// An undo command of a plug-in: two closures that apply the old and the new value.
class TOzValueCommand : public QUndoCommand
{
public:
    // aApplied tells the command that the change has already been made.
    TOzValueCommand(const QString& aText, std::function<void()> aUndo, std::function<void()> aRedo, bool aApplied)
        : QUndoCommand(aText), undoChange(std::move(aUndo)), redoChange(std::move(aRedo)), skipRedo(aApplied)
    {
    }

    void undo() override { undoChange(); }

    void redo() override
    {
        // QUndoStack::push calls redo at once; when the change was already applied, that first
        // call only clears the flag, and every redo after an undo runs the closure.
        if (!std::exchange(skipRedo, false))
            redoChange();
    }

private:
    std::function<void()> undoChange;
    std::function<void()> redoChange;
    bool skipRedo;
};

// The molecule map of one SDF record, or an empty map when RDKit cannot read a molecule from it.
QVariantMap moleculeFromSdf(const QByteArray& aSdfData)
{
    std::unique_ptr<RDKit::ROMol> molecule;
    try {
        // MolBlockToMol can throw on bad input or return null; both cases end in an empty map.
        molecule.reset(RDKit::MolBlockToMol(aSdfData.toStdString()));
    } catch (const std::exception&) {
        return {};
    }
    if (!molecule)
        return {};
    std::string name;
    // A record without a name gives an empty "Name".
    molecule->getPropIfPresent(RDKit::common_properties::_Name, name);
    // The original record's bytes travel with the map under "SdfData".
    return {{"Name", QString::fromStdString(name)},
            {"AtomCount", molecule->getNumAtoms()},
            {"SdfData", aSdfData}};
}

} // namespace

WOzMainScene::WOzMainScene(QObject* aParent) : QGraphicsScene(aParent), undoStack(new QUndoStack(this))
{
    setObjectName(QStringLiteral("mainScene"));
    undoStack->setObjectName(QStringLiteral("sceneUndoStack"));
    // Queued calls look these types up by the names the plug-ins pass.
    qRegisterMetaType<QList<QGraphicsWidget*>>("QList<QGraphicsWidget*>");
    qRegisterMetaType<QList<QUuid>>("QVector<QUuid>");
    qRegisterMetaType<QSet<QUuid>>("QSet<QUuid>");
    qRegisterMetaType<TOzApplyValue>("std::function<void(QVariant)>");
    qRegisterMetaType<TOzApplyTargetValue>("std::function<void(void*,QVariant)>");
}

QGraphicsWidget* WOzMainScene::addCustomItem(QWidget* aWidget, bool aFrame, bool aSelect)
{
    callLog.record("addCustomItem", {QVariant::fromValue(aWidget), aFrame, aSelect});
    // The widget and the frame flag are only logged; a plain custom item is placed below the items
    // already present.
    return placeItem(WBaseGraphicsItem::CustomItem, {}, aSelect);
}

QGraphicsWidget* WOzMainScene::addCustomTableItem(QObject* aModel, bool aSelect)
{
    callLog.record("addCustomTableItem", {QVariant::fromValue(aModel), aSelect});
    return placeItem(WBaseGraphicsItem::TableItem, {}, aSelect);
}

QRectF WOzMainScene::printRect(int aColumn, int aRow) const
{
    callLog.record("printRect", {aColumn, aRow});
    // Column and row are taken as given, negative ones included.
    return printArea(QPoint(aColumn, aRow));
}

QRectF WOzMainScene::printRect(const QPointF& aScenePos) const
{
    callLog.record("printRect", {aScenePos});
    // For example, (700, 100) lies on page (1, 0), whose print area is (631, 36, 523, 770).
    return printArea(pageAt(aScenePos));
}

QRectF WOzMainScene::printRect(const QRectF& aSceneRect) const
{
    callLog.record("printRect", {aSceneRect});
    // A rectangle counts as lying on the page that holds its centre, even when it spans several
    // pages.
    return printArea(pageAt(aSceneRect.center()));
}

QRectF WOzMainScene::pageRect(int aColumn, int aRow) const
{
    callLog.record("pageRect", {aColumn, aRow});
    return pageGeometry(QPoint(aColumn, aRow));
}

QRectF WOzMainScene::pageRect(const QPointF& aScenePos) const
{
    callLog.record("pageRect", {aScenePos});
    return pageGeometry(pageAt(aScenePos));
}

QPoint WOzMainScene::pageIndex(const QPointF& aScenePos) const
{
    callLog.record("pageIndex", {aScenePos});
    return pageAt(aScenePos);
}

QGraphicsWidget* WOzMainScene::createTextItem(const QRectF& aRect)
{
    callLog.record("createTextItem", {aRect});
    // Text items are never selected on creation.
    return placeItem(WBaseGraphicsItem::TextItem, aRect, false);
}

QGraphicsWidget* WOzMainScene::createMolItem(const QRectF& aRect, const QVariantMap& aMolMap, bool aSelect,
                                             bool aUndoable)
{
    callLog.record("createMolItem", {aRect, aMolMap, aSelect, aUndoable});
    // aUndoable is only logged; the item gets the given molecule map and paints its name.
    return placeItem(WBaseGraphicsItem::MoleculeItem, aRect, aSelect, aMolMap);
}

QGraphicsWidget* WOzMainScene::createNMRItem(const QRectF& aRect, const QVariantMap& aData, bool aSelect)
{
    callLog.record("createNMRItem", {aRect, aData, aSelect});
    // aData is only logged; the spectrum item makes its own data object and plot.
    return placeItem(WBaseGraphicsItem::NMRItem, aRect, aSelect);
}

void WOzMainScene::deleteSelected()
{
    callLog.record("deleteSelected");
    // The selection is copied first, because deleting items changes it. Deleting a canvas item
    // also removes its children, such as a spectrum's plot; selected items of other classes stay.
    const QList<QGraphicsItem*> selected = selectedItems();
    for (QGraphicsItem* item : selected) {
        if (auto* canvasItem = qobject_cast<WBaseGraphicsItem*>(item->toGraphicsObject()))
            delete canvasItem;
    }
}

QVariantMap WOzMainScene::toMap(bool aSelectedOnly) const
{
    callLog.record("toMap", {aSelectedOnly});
    // Child items such as a spectrum's plot appear in items() but are not canvas items, so one
    // spectrum counts as 1; tables made beside it count separately.
    const QList<QGraphicsItem*> counted = aSelectedOnly ? selectedItems() : items();
    const auto itemCount = std::count_if(counted.cbegin(), counted.cend(), [](const QGraphicsItem* aItem) {
        return qobject_cast<const WBaseGraphicsItem*>(aItem->toGraphicsObject()) != nullptr;
    });
    return {{"ItemCount", static_cast<int>(itemCount)}};
}

void WOzMainScene::fromMap(const QVariantMap& aMap, bool aAppend)
{
    callLog.record("fromMap", {aMap, aAppend});
}

void WOzMainScene::savePDF(const QString& aFilePath)
{
    callLog.record("savePDF", {aFilePath});
}

void WOzMainScene::prepareForSave()
{
    callLog.record("prepareForSave");
}

void WOzMainScene::saveFile(const QString& aFilePath, const QString& aFormat)
{
    // A save reports its progress and keeps the window responsive, so events run inside it; the
    // options are read when the file is written, after them.
    QCoreApplication::processEvents();
    callLog.record("saveFile", {aFilePath, aFormat, saveFileOptions});
}

bool WOzMainScene::openFiles(const QStringList& aFilePaths, const QRectF& aRect, const QString& aFormat)
{
    callLog.record("openFiles", {aFilePaths, aRect, aFormat});
    // all_of is true for an empty range, so the explicit check makes an empty list fail; otherwise
    // every path must exist.
    return !aFilePaths.isEmpty()
           && std::all_of(aFilePaths.cbegin(), aFilePaths.cend(), [](const QString& aPath) { return QFileInfo::exists(aPath); });
}

bool WOzMainScene::createMolItemFromSdfData(const QByteArray& aSdfData, const QRectF& aRect)
{
    callLog.record("createMolItemFromSdfData", {aSdfData, aRect});
    const QVariantMap molecule = moleculeFromSdf(aSdfData);
    // Unreadable SDF places nothing and reports false.
    if (molecule.isEmpty())
        return false;
    placeItem(WBaseGraphicsItem::MoleculeItem, aRect, false, molecule);
    return true;
}

bool WOzMainScene::replaceDocumentContentsFromFile(const QString& aFilePath, bool aKeepUndo, const QUuid& aItemId)
{
    callLog.record("replaceDocumentContentsFromFile", {aFilePath, aKeepUndo, aItemId});
    // Only whether the file exists decides the answer; the scene is not changed.
    return QFileInfo::exists(aFilePath);
}

bool WOzMainScene::replaceCurrentItemFromFile(const QString& aFilePath, const QUuid& aItemId, const QString& aFormat)
{
    callLog.record("replaceCurrentItemFromFile", {aFilePath, aItemId, aFormat});
    return QFileInfo::exists(aFilePath);
}

void WOzMainScene::layoutWidgetItems(const QList<QGraphicsWidget*>& aItems, const QRectF& aRect)
{
    callLog.record("layoutWidgetItems", {QVariant::fromValue(aItems), aRect});
}

void WOzMainScene::addItem(QGraphicsItem* aItem, bool aSelect)
{
    callLog.record("addItem", {QVariant::fromValue(aItem), aSelect});
    // A null item is logged and skipped.
    if (!aItem)
        return;
    QGraphicsScene::addItem(aItem);
    aItem->setSelected(aSelect);
}

void WOzMainScene::addItemOnBottom(QGraphicsWidget* aItem, QGraphicsWidget* aAbove, double aSpacing, bool aSelect)
{
    callLog.record("addItemOnBottom",
                   {QVariant::fromValue(aItem), QVariant::fromValue(aAbove), aSpacing, aSelect});
}

void WOzMainScene::layoutItemsVerticallyInPage(const QList<QGraphicsWidget*>& aItems)
{
    callLog.record("layoutItemsVerticallyInPage", {QVariant::fromValue(aItems)});
}

void WOzMainScene::linkItems(const QList<QGraphicsWidget*>& aItems)
{
    callLog.record("linkItems", {QVariant::fromValue(aItems)});
}

void WOzMainScene::unlinkItems(const QList<QGraphicsWidget*>& aItems)
{
    callLog.record("unlinkItems", {QVariant::fromValue(aItems)});
}

void WOzMainScene::zoomOutToAll()
{
    callLog.record("zoomOutToAll");
    // Fits every view of the scene to the bounding rect of all items.
    for (QGraphicsView* view : views())
        view->fitInView(itemsBoundingRect(), Qt::KeepAspectRatio);
}

void WOzMainScene::zoomIn()
{
    callLog.record("zoomIn");
    // Each call enlarges by a quarter in both directions, so two calls give 1.5625 times.
    for (QGraphicsView* view : views())
        view->scale(1.25, 1.25);
}

QList<QGraphicsWidget*> WOzMainScene::selectedBGItemsToPlugin() const
{
    callLog.record("selectedBGItemsToPlugin");
    QList<QGraphicsWidget*> selected;
    // Walks the items topmost first, so the result runs from the top of the stacking order down. A
    // selected item that is not a QGraphicsWidget appears as a null entry.
    for (QGraphicsItem* item : items(Qt::DescendingOrder)) {
        if (item->isSelected())
            selected.append(qobject_cast<QGraphicsWidget*>(item->toGraphicsObject()));
    }
    return selected;
}

bool WOzMainScene::darkBackground() const
{
    callLog.record("darkBackground");
    // Without a background brush the scene counts as light, whatever the brush's colour. Otherwise
    // lightness below the middle of 0..255 counts as dark, so black (0) is dark and a grey of
    // lightness 128 is not.
    return backgroundBrush().style() != Qt::NoBrush && backgroundBrush().color().lightness() < 128;
}

void WOzMainScene::setCustomData(const QVariantMap& aData, QGraphicsWidget* aItem)
{
    callLog.record("setCustomData", {aData, QVariant::fromValue(aItem)});
    // A canvas item keeps the data in its own list. Anything else, null included, stores it at
    // document level under its "DataTypeID", replacing an earlier map of the same type.
    if (auto* item = qobject_cast<WBaseGraphicsItem*>(aItem))
        item->setCustomData(aData);
    else
        documentData.insert(aData.value("DataTypeID").toUuid(), aData);
}

void WOzMainScene::delCustomData(const QUuid& aTypeId, QGraphicsWidget* aItem)
{
    callLog.record("delCustomData", {aTypeId, QVariant::fromValue(aItem)});
    // Mirrors setCustomData: item data is removed by type from the item's list, and document data
    // by key.
    if (auto* item = qobject_cast<WBaseGraphicsItem*>(aItem))
        item->delCustomData(aTypeId);
    else
        documentData.remove(aTypeId);
}

QVariantMap WOzMainScene::getCustomData(const QUuid& aTypeId) const
{
    callLog.record("getCustomData", {aTypeId});
    // An unknown type gives an empty map; item-level data is not searched.
    return documentData.value(aTypeId);
}

QRectF WOzMainScene::getEmptyRect(int aWidth, int aHeight) const
{
    callLog.record("getEmptyRect", {aWidth, aHeight});
    return emptyRect(QSizeF(aWidth, aHeight));
}

QRectF WOzMainScene::emptyRect(const QSizeF& aSize) const
{
    const QRectF used = itemsBoundingRect();
    const QRectF firstPage = printArea(QPoint(0, 0));
    // Places new space below everything on the scene, at the first page's left print margin. An
    // empty scene gives a top-left of (36, 36); with items reaching down to y = 300 the top is
    // 320. The size is taken as given, even past the page.
    return QRectF(QPointF(firstPage.left(), used.isNull() ? firstPage.top() : used.bottom() + cItemSpacing), aSize);
}

void WOzMainScene::addUndoCommand(const QString& aText, void* aTarget, const QVariant& aOldValue,
                                  const QVariant& aNewValue, std::function<void(void*, QVariant)> aApply)
{
    callLog.record("addUndoCommand", {aText, QVariant::fromValue(aTarget), aOldValue, aNewValue,
                                      QVariant::fromValue(aApply)});
    // The closures capture the target and both values by copy; push runs redo at once, so the new
    // value is applied immediately.
    undoStack->push(new TOzValueCommand(
        aText, [=] { aApply(aTarget, aOldValue); }, [=] { aApply(aTarget, aNewValue); }, false));
}

void WOzMainScene::addUndoCommand(const QString& aText, const QVariant& aOldValue, const QVariant& aNewValue,
                                  std::function<void(QVariant)> aUndo, std::function<void(QVariant)> aRedo,
                                  bool aApplied)
{
    callLog.record("addUndoCommand", {aText, aOldValue, aNewValue, QVariant::fromValue(aUndo),
                                      QVariant::fromValue(aRedo), aApplied});
    // The old value goes to aUndo and the new one to aRedo; with aApplied the first redo is
    // skipped, so the new value is not applied a second time.
    undoStack->push(new TOzValueCommand(
        aText, [=] { aUndo(aOldValue); }, [=] { aRedo(aNewValue); }, aApplied));
}

WBaseGraphicsItem* WOzMainScene::placeItem(WBaseGraphicsItem::ItemType aItemType, const QRectF& aRect, bool aSelect,
                                           const QVariantMap& aMolecule)
{
    auto* item = new WBaseGraphicsItem(aItemType);
    item->molecule = aMolecule;
    // A rect with no width or height means no place was asked for. The free space is computed
    // before the item joins the scene, so the item does not count toward the area it is placed
    // below.
    item->setGeometry(aRect.isEmpty() ? emptyRect(cNewItemSize) : aRect);
    QGraphicsScene::addItem(item);
    item->setSelected(aSelect);
    return item;
}
