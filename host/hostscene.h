#pragma once

#include "hostcalllog.h"
#include "hostitems.h"

#include <QByteArray>
#include <QGraphicsScene>
#include <QList>
#include <QMap>
#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariant>

#include <functional>

class QUndoStack;

// The functions that undo commands of plug-ins apply a value with. The invokable methods spell
// the types out: moc keeps an alias's name, and plug-ins ask for the spelled-out one.
using TOzApplyValue = std::function<void(QVariant)>;
using TOzApplyTargetValue = std::function<void(void*, QVariant)>;

// The stand-in host's scene ("mainScene"): the canvas of pages laid out in columns and rows, its
// items, the document's custom data and the undo stack "sceneUndoStack".
class WOzMainScene : public QGraphicsScene
{
    Q_OBJECT
    // The options of the save under way, set by whoever starts a save around the call of saveFile.
    Q_PROPERTY(QVariantMap saveFileOptions MEMBER saveFileOptions)

public:
    explicit WOzMainScene(QObject* aParent = nullptr);

    Q_INVOKABLE QGraphicsWidget* addCustomItem(QWidget* aWidget, bool aFrame, bool aSelect);
    Q_INVOKABLE QGraphicsWidget* addCustomTableItem(QObject* aModel, bool aSelect);
    // A page's printable area: the page less its margins.
    Q_INVOKABLE QRectF printRect(int aColumn, int aRow) const;
    Q_INVOKABLE QRectF printRect(const QPointF& aScenePos) const;
    Q_INVOKABLE QRectF printRect(const QRectF& aSceneRect) const;
    Q_INVOKABLE QRectF pageRect(int aColumn, int aRow) const;
    Q_INVOKABLE QRectF pageRect(const QPointF& aScenePos) const;
    // Column and row of the page under a scene position.
    Q_INVOKABLE QPoint pageIndex(const QPointF& aScenePos) const;
    Q_INVOKABLE QGraphicsWidget* createTextItem(const QRectF& aRect);
    Q_INVOKABLE QGraphicsWidget* createMolItem(const QRectF& aRect, const QVariantMap& aMolMap, bool aSelect,
                                               bool aUndoable);
    Q_INVOKABLE QGraphicsWidget* createNMRItem(const QRectF& aRect, const QVariantMap& aData, bool aSelect);
    Q_INVOKABLE void deleteSelected();
    Q_INVOKABLE QVariantMap toMap(bool aSelectedOnly) const;
    Q_INVOKABLE void fromMap(const QVariantMap& aMap, bool aAppend);
    Q_INVOKABLE void savePDF(const QString& aFilePath);
    Q_INVOKABLE void prepareForSave();
    // Saves with the options found in "saveFileOptions" when the file is written.
    Q_INVOKABLE void saveFile(const QString& aFilePath, const QString& aFormat);
    // True when every file exists.
    Q_INVOKABLE bool openFiles(const QStringList& aFilePaths, const QRectF& aRect, const QString& aFormat);
    // Adds a molecule item made from one raw SDF record; false when the record holds no readable
    // molecule. An empty rectangle places the item below the others.
    Q_INVOKABLE bool createMolItemFromSdfData(const QByteArray& aSdfData, const QRectF& aRect);
    Q_INVOKABLE bool replaceDocumentContentsFromFile(const QString& aFilePath, bool aKeepUndo, const QUuid& aItemId);
    Q_INVOKABLE bool replaceCurrentItemFromFile(const QString& aFilePath, const QUuid& aItemId,
                                                const QString& aFormat);
    Q_INVOKABLE void layoutWidgetItems(const QList<QGraphicsWidget*>& aItems, const QRectF& aRect);
    using QGraphicsScene::addItem;
    Q_INVOKABLE void addItem(QGraphicsItem* aItem, bool aSelect);
    Q_INVOKABLE void addItemOnBottom(QGraphicsWidget* aItem, QGraphicsWidget* aAbove, double aSpacing, bool aSelect);
    Q_INVOKABLE void layoutItemsVerticallyInPage(const QList<QGraphicsWidget*>& aItems);
    Q_INVOKABLE void linkItems(const QList<QGraphicsWidget*>& aItems);
    Q_INVOKABLE void unlinkItems(const QList<QGraphicsWidget*>& aItems);
    Q_INVOKABLE void zoomOutToAll();
    Q_INVOKABLE void zoomIn();
    // The selected items, topmost first, each as a widget; a selected item that is no widget
    // gives a null entry.
    Q_INVOKABLE QList<QGraphicsWidget*> selectedBGItemsToPlugin() const;
    Q_INVOKABLE bool darkBackground() const;
    // Custom data of the document (aItem null) or of one canvas item, by "DataTypeID".
    Q_INVOKABLE void setCustomData(const QVariantMap& aData, QGraphicsWidget* aItem);
    Q_INVOKABLE void delCustomData(const QUuid& aTypeId, QGraphicsWidget* aItem);
    Q_INVOKABLE QVariantMap getCustomData(const QUuid& aTypeId) const;
    // A free area of the given size below everything on the canvas.
    Q_INVOKABLE QRectF getEmptyRect(int aWidth, int aHeight) const;
    // Pushes a command that applies aNewValue to aTarget now and on redo, aOldValue on undo.
    Q_INVOKABLE void addUndoCommand(const QString& aText, void* aTarget, const QVariant& aOldValue,
                                    const QVariant& aNewValue, std::function<void(void*, QVariant)> aApply);
    // Pushes a command whose redo applies aNewValue with aRedo and whose undo applies aOldValue
    // with aUndo; when aApplied is set the change is already made and the first redo is skipped.
    Q_INVOKABLE void addUndoCommand(const QString& aText, const QVariant& aOldValue, const QVariant& aNewValue,
                                    std::function<void(QVariant)> aUndo, std::function<void(QVariant)> aRedo,
                                    bool aApplied);

    mutable THostCallLog callLog;
    QVariantMap saveFileOptions;
    QUndoStack* undoStack;

Q_SIGNALS:
    void activeItemChanged(QGraphicsWidget* aItem);
    void fileOpened(QString aFilePath, int aFileType);

private:
    // An empty rectangle puts the item in the free area below the others.
    WBaseGraphicsItem* placeItem(WBaseGraphicsItem::ItemType aItemType, const QRectF& aRect, bool aSelect,
                                 const QVariantMap& aMolecule = {});
    QRectF emptyRect(const QSizeF& aSize) const;

    QMap<QUuid, QVariantMap> documentData;
};
