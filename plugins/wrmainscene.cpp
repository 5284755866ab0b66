/*
 * Wraps the host's main scene. Most methods forward by name to the host scene through callHost or
 * askHost, with argument types written as text, and wrap any returned canvas item in a
 * WrBaseGraphicsItem. Only items reads the scene directly, keeping the widgets whose class
 * inherits WBaseGraphicsItem. saveFile passes options that the host method cannot take by parking
 * them in the scene's "saveFileOptions" property for the length of the call; the file-level depth
 * counter lets a save started inside another one skip the wait for that property to empty. The
 * addUndoCommand overloads hand std::function callbacks to the host's addUndoCommand.
 */
#include "wrmainscene.h"

#include <QCoreApplication>
#include <QGraphicsScene>
#include <QGraphicsWidget>
#include <QScopeGuard>

namespace {

// Host calls of saveFile under way in this process. Event processing inside the host's save may
// start another save; that one must not wait for the options of the outer save, which are reset
// only after it returns. GUI thread only, like the scene.
int saveFileCallDepth = 0;

} // namespace

WrMainScene::WrMainScene(QGraphicsScene* aObject) : WrObject<QGraphicsScene>(aObject) {}

WrBaseGraphicsItem WrMainScene::addCustomItem(QWidget* aWidget, bool aFrame, bool aSelect)
{
    // askHost's default is null, so the returned wrapper may hold null; check object before using
    // it.
    return WrBaseGraphicsItem(askHost<QGraphicsWidget*>("addCustomItem", "QGraphicsWidget*", nullptr,
                                                        wrArg("QWidget*", aWidget), wrArg("bool", aFrame),
                                                        wrArg("bool", aSelect)));
}

WrBaseGraphicsItem WrMainScene::addCustomTableItem(QObject* aModel, bool aSelect)
{
    return WrBaseGraphicsItem(askHost<QGraphicsWidget*>("addCustomTableItem", "QGraphicsWidget*", nullptr,
                                                        wrArg("QObject*", aModel), wrArg("bool", aSelect)));
}

QList<WrBaseGraphicsItem> WrMainScene::items() const
{
    // Unlike the forwarding methods, this reads the scene itself, so there is no default to fall
    // back on; on a wrapper of null, qBadAlloc throws std::bad_alloc.
    if (!object)
        qBadAlloc();
    QList<WrBaseGraphicsItem> result;
    // DescendingOrder lists the items by stacking order from top to bottom, so the topmost item
    // comes first.
    const QList<QGraphicsItem*> sceneItems = object->items(Qt::DescendingOrder);
    for (QGraphicsItem* item : sceneItems) {
        // dynamic_cast drops items that are not widgets; inherits then checks the host's class by
        // its meta-object name, since no declaration of it is included here.
        auto* widget = dynamic_cast<QGraphicsWidget*>(item);
        if (widget && widget->inherits("WBaseGraphicsItem"))
            result.append(WrBaseGraphicsItem(widget));
    }
    return result;
}

QList<WrBaseGraphicsItem> WrMainScene::items(int aItemType) const
{
    // Filters the already wrapped list, so the top-first order holds. type() is the item's
    // QGraphicsItem type, compared with aItemType as given. On a wrapper of null this throws, as
    // items() does.
    QList<WrBaseGraphicsItem> result = items();
    result.removeIf([aItemType](const WrBaseGraphicsItem& aItem) { return aItem.object->type() != aItemType; });
    return result;
}

QRectF WrMainScene::printRect(int aColumn, int aRow) const
{
    // The three printRect overloads name one host method; the argument type names (two ints, a
    // point or a rect) choose the host's overload.
    return askHost<QRectF>("printRect", "QRectF", {}, wrArg("int", aColumn), wrArg("int", aRow));
}

QRectF WrMainScene::printRect(const QPointF& aScenePos) const
{
    return askHost<QRectF>("printRect", "QRectF", {}, wrArg("const QPointF&", aScenePos));
}

QRectF WrMainScene::printRect(const QRectF& aSceneRect) const
{
    return askHost<QRectF>("printRect", "QRectF", {}, wrArg("const QRectF &", aSceneRect));
}

QRectF WrMainScene::pageRect(int aColumn, int aRow) const
{
    return askHost<QRectF>("pageRect", "QRectF", {}, wrArg("int", aColumn), wrArg("int", aRow));
}

QRectF WrMainScene::pageRect(const QPointF& aScenePos) const
{
    return askHost<QRectF>("pageRect", "QRectF", {}, wrArg("const QPointF&", aScenePos));
}

QPoint WrMainScene::pageIndex(const QPointF& aScenePos) const
{
    return askHost<QPoint>("pageIndex", "QPoint", {}, wrArg("const QPointF&", aScenePos));
}

WrBaseGraphicsItem WrMainScene::createTextItem(const QRectF& aRect)
{
    return WrBaseGraphicsItem(
        askHost<QGraphicsWidget*>("createTextItem", "QGraphicsWidget*", nullptr, wrArg("const QRectF&", aRect)));
}

WrBaseGraphicsItem WrMainScene::createMolItem(const QRectF& aRect, const QMap<QString, QVariant>& aMolMap,
                                              bool aSelect, bool aUndoable)
{
    // aSelect and aUndoable are passed as given, with const in their type names like the other
    // arguments.
    return WrBaseGraphicsItem(askHost<QGraphicsWidget*>("createMolItem", "QGraphicsWidget*", nullptr,
                                                        wrArg("const QRectF&", aRect),
                                                        wrArg("const QVariantMap&", aMolMap),
                                                        wrArg("const bool", aSelect), wrArg("const bool", aUndoable)));
}

WrBaseGraphicsItem WrMainScene::createNMRItem(const QRectF& aRect, const QMap<QString, QVariant>& aData, bool aSelect)
{
    return WrBaseGraphicsItem(askHost<QGraphicsWidget*>("createNMRItem", "QGraphicsWidget*", nullptr,
                                                        wrArg("const QRectF&", aRect),
                                                        wrArg("const QVariantMap&", aData),
                                                        wrArg("const bool", aSelect)));
}

void WrMainScene::deleteSelected()
{
    callHost("deleteSelected");
}

QMap<QString, QVariant> WrMainScene::toMap(bool aSelectedOnly) const
{
    return askHost<QVariantMap>("toMap", "QVariantMap", {}, wrArg("bool", aSelectedOnly));
}

void WrMainScene::fromMap(const QMap<QString, QVariant>& aMap, bool aAppend)
{
    callHost("fromMap", wrArg("const QVariantMap&", aMap), wrArg("bool", aAppend));
}

void WrMainScene::savePDF(const QString& aFilePath)
{
    callHost("savePDF", wrArg("QString", aFilePath));
}

void WrMainScene::prepareForSave()
{
    callHost("prepareForSave");
}

void WrMainScene::saveFile(const QString& aFilePath, const QString& aFormat, const QMap<QString, QVariant>& aOptions)
{
    // A wrapper of null saves nothing and leaves the depth counter and the property untouched.
    if (!object)
        return;
    // This is read before the counter changes. An outer save finds depth 0 and waits. A save begun
    // from event processing inside the outer host call finds depth 1 and skips the wait.
    const bool nested = saveFileCallDepth > 0;
    // The host's saveFile takes only the two strings; while the property holds options, the save
    // that set them is still running. A scene destroyed meanwhile reads as null, which ends the
    // wait; the rest then does nothing, as for a wrapper of null.
    while (!nested && !hostProperty<QVariantMap>("saveFileOptions").isEmpty())
        QCoreApplication::processEvents();
    // For an outer save this is empty, because the wait ended only when the property was empty.
    // For a nested save it holds the outer save's options, which the guard puts back.
    const QVariantMap outerOptions = hostProperty<QVariantMap>("saveFileOptions");
    // Empty aOptions leave the property empty, so a save that starts meanwhile does not wait on
    // this one.
    setHostProperty("saveFileOptions", aOptions);
    // The counter is raised only after the property is written, so any save begun from inside the
    // host call below counts as nested.
    ++saveFileCallDepth;
    // However the host call ends, by an exception too: a depth left raised would let every later
    // save skip its wait, and options left behind would hold every later save of this scene.
    const auto endOfCall = qScopeGuard([&] {
        --saveFileCallDepth;
        // A nested save gives the outer one its options back: the outer host call is still running.
        setHostProperty("saveFileOptions", outerOptions);
    });
    // Only the path and the format travel with the call, both as QString.
    callHost("saveFile", wrArg("QString", aFilePath), wrArg("QString", aFormat));
}

bool WrMainScene::openFiles(const QList<QString>& aFilePaths, const QRectF& aRect, const QString& aFormat)
{
    // The paths go as a QStringList, which in Qt 6 is QList<QString>; false is askHost's default
    // here and in the calls below.
    return askHost<bool>("openFiles", "bool", false, wrArg("const QStringList&", aFilePaths),
                         wrArg("const QRectF&", aRect), wrArg("const QString&", aFormat));
}

bool WrMainScene::createMolItemFromSdfData(const QByteArray& aSdfData, const QRectF& aRect)
{
    // The SDF bytes are passed as given, with aRect as the place for the new item.
    return askHost<bool>("createMolItemFromSdfData", "bool", false, wrArg("const QByteArray&", aSdfData),
                         wrArg("const QRectF&", aRect));
}

bool WrMainScene::replaceDocumentContentsFromFile(const QString& aFilePath, bool aKeepUndo, const QUuid& aItemId)
{
    return askHost<bool>("replaceDocumentContentsFromFile", "bool", false, wrArg("const QString&", aFilePath),
                         wrArg("bool", aKeepUndo), wrArg("const QUuid&", aItemId));
}

bool WrMainScene::replaceCurrentItemFromFile(const QString& aFilePath, const QUuid& aItemId, const QString& aFormat)
{
    return askHost<bool>("replaceCurrentItemFromFile", "bool", false, wrArg("const QString&", aFilePath),
                         wrArg("const QUuid&", aItemId), wrArg("const QString&", aFormat));
}

void WrMainScene::layoutWidgetItems(const QList<QGraphicsWidget*>& aItems, const QRectF& aRect)
{
    callHost("layoutWidgetItems", wrArg("QList<QGraphicsWidget*>", aItems), wrArg("const QRectF", aRect));
}

void WrMainScene::addItem(QGraphicsItem* aItem, bool aSelect)
{
    // Unlike addItemOnBottom, this takes any QGraphicsItem, not only widgets.
    callHost("addItem", wrArg("QGraphicsItem*", aItem), wrArg("bool", aSelect));
}

void WrMainScene::addItemOnBottom(QGraphicsWidget* aItem, QGraphicsWidget* aAbove, double aSpacing, bool aSelect)
{
    callHost("addItemOnBottom", wrArg("QGraphicsWidget*", aItem), wrArg("QGraphicsWidget*", aAbove),
             wrArg("double", aSpacing), wrArg("bool", aSelect));
}

void WrMainScene::layoutItemsVerticallyInPage(QList<QGraphicsWidget*> aItems)
{
    callHost("layoutItemsVerticallyInPage", wrArg("QList<QGraphicsWidget*>", aItems));
}

void WrMainScene::linkItems(QList<QGraphicsWidget*> aItems)
{
    callHost("linkItems", wrArg("QList<QGraphicsWidget*>", aItems));
}

void WrMainScene::unlinkItems(QList<QGraphicsWidget*> aItems)
{
    callHost("unlinkItems", wrArg("QList<QGraphicsWidget*>", aItems));
}

void WrMainScene::zoomOutToAll()
{
    callHost("zoomOutToAll");
}

void WrMainScene::zoomIn()
{
    callHost("zoomIn");
}

QList<WrBaseGraphicsItem> WrMainScene::selectedBGItems() const
{
    // The host method has a name of its own, distinct from this wrapper's; its entries are plain
    // widget pointers.
    const auto selected =
        askHost<QList<QGraphicsWidget*>>("selectedBGItemsToPlugin", "QList<QGraphicsWidget*>", {});
    QList<WrBaseGraphicsItem> result;
    for (QGraphicsWidget* item : selected) {
        // Null entries are dropped, so every returned wrapper holds an item; unlike items(), no
        // class check is made.
        if (item)
            result.append(WrBaseGraphicsItem(item));
    }
    return result;
}

bool WrMainScene::darkBackground() const
{
    return askHost<bool>("darkBackground", "bool", false);
}

void WrMainScene::setCustomData(const QMap<QString, QVariant>& aData)
{
    // The host method takes an item pointer as its second argument, and a null one is passed here.
    // The cast gives wrArg a QGraphicsWidget* rather than nullptr_t.
    callHost("setCustomData", wrArg("QVariantMap", aData),
             wrArg("QGraphicsWidget*", static_cast<QGraphicsWidget*>(nullptr)));
}

void WrMainScene::delCustomData(const QUuid& aTypeId)
{
    callHost("delCustomData", wrArg("QUuid", aTypeId), wrArg("QGraphicsWidget*", static_cast<QGraphicsWidget*>(nullptr)));
}

QMap<QString, QVariant> WrMainScene::getCustomData(const QUuid& aTypeId) const
{
    // Unlike setCustomData and delCustomData, no item pointer goes with this lookup.
    return askHost<QVariantMap>("getCustomData", "QVariantMap", {}, wrArg("QUuid", aTypeId));
}

QRectF WrMainScene::getEmptyRect(int aWidth, int aHeight)
{
    // An empty QRectF is the default given to askHost.
    return askHost<QRectF>("getEmptyRect", "QRectF", {}, wrArg("int", aWidth), wrArg("int", aHeight));
}

void WrMainScene::addUndoCommand(const QString& aText, void* aTarget, const QVariant& aOldValue,
                                 const QVariant& aNewValue, std::function<void(void*, QVariant)> aApply)
{
    // aTarget goes to the host as an untyped void*, and aApply's signature takes a void* and a
    // QVariant.
    callHost("addUndoCommand", wrArg("QString", aText), wrArg("void*", aTarget), wrArg("QVariant", aOldValue),
             wrArg("QVariant", aNewValue), wrArg("std::function<void(void*,QVariant)>", aApply));
}

void WrMainScene::addUndoCommand(const QString& aText, const QVariant& aOldValue, const QVariant& aNewValue,
                                 std::function<void(QVariant)> aApply, bool aApplied)
{
    // Delegates to the six-argument overload, with aApply as both the undo and the redo callback
    // and aApplied passed through.
    addUndoCommand(aText, aOldValue, aNewValue, aApply, aApply, aApplied);
}

void WrMainScene::addUndoCommand(const QString& aText, const QVariant& aOldValue, const QVariant& aNewValue,
                                 std::function<void(QVariant)> aUndo, std::function<void(QVariant)> aRedo,
                                 bool aApplied)
{
    // This overload and the void* one name the same host method and differ only in their argument
    // types, which select the host's overload.
    callHost("addUndoCommand", wrArg("QString", aText), wrArg("QVariant", aOldValue), wrArg("QVariant", aNewValue),
             wrArg("std::function<void(QVariant)>", aUndo), wrArg("std::function<void(QVariant)>", aRedo),
             wrArg("bool", aApplied));
}
