#pragma once

#include "wrbasegraphicsitem.h"
#include "wrobject.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QUuid>
#include <QVariant>

#include <functional>

class QGraphicsItem;
class QGraphicsScene;
class QGraphicsWidget;
class QWidget;

// The host's main scene: the canvas with its items, pages, files, custom data and undo commands.
// GUI thread only.
class WrMainScene : public WrObject<QGraphicsScene>
{
public:
    explicit WrMainScene(QGraphicsScene* aObject = nullptr);

    WrBaseGraphicsItem addCustomItem(QWidget* aWidget, bool aFrame, bool aSelect);
    WrBaseGraphicsItem addCustomTableItem(QObject* aModel, bool aSelect);
    // The host's canvas items (class "WBaseGraphicsItem"), topmost first. Raise std::bad_alloc
    // on a wrapper of null.
    QList<WrBaseGraphicsItem> items() const;
    QList<WrBaseGraphicsItem> items(int aItemType) const;
    QRectF printRect(int aColumn, int aRow) const;
    QRectF printRect(const QPointF& aScenePos) const;
    QRectF printRect(const QRectF& aSceneRect) const;
    QRectF pageRect(int aColumn, int aRow) const;
    QRectF pageRect(const QPointF& aScenePos) const;
    QPoint pageIndex(const QPointF& aScenePos) const;
    WrBaseGraphicsItem createTextItem(const QRectF& aRect);
    WrBaseGraphicsItem createMolItem(const QRectF& aRect, const QMap<QString, QVariant>& aMolMap, bool aSelect,
                                     bool aUndoable);
    WrBaseGraphicsItem createNMRItem(const QRectF& aRect, const QMap<QString, QVariant>& aData, bool aSelect);
    void deleteSelected();
    QMap<QString, QVariant> toMap(bool aSelectedOnly) const;
    void fromMap(const QMap<QString, QVariant>& aMap, bool aAppend);
    void savePDF(const QString& aFilePath);
    void prepareForSave();
    // Hands aOptions to the host through the scene's property "saveFileOptions" for the span of
    // the call. Waits, processing events, while another save holds the property, except when it
    // is started from inside a save's own host call: that save can only finish after this one.
    // A scene destroyed during the wait ends it, and nothing is saved.
    void saveFile(const QString& aFilePath, const QString& aFormat, const QMap<QString, QVariant>& aOptions);
    bool openFiles(const QList<QString>& aFilePaths, const QRectF& aRect, const QString& aFormat);
    // A molecule item from one raw SDF record; false when the host could not make one.
    bool createMolItemFromSdfData(const QByteArray& aSdfData, const QRectF& aRect);
    bool replaceDocumentContentsFromFile(const QString& aFilePath, bool aKeepUndo, const QUuid& aItemId);
    bool replaceCurrentItemFromFile(const QString& aFilePath, const QUuid& aItemId, const QString& aFormat);
    void layoutWidgetItems(const QList<QGraphicsWidget*>& aItems, const QRectF& aRect);
    void addItem(QGraphicsItem* aItem, bool aSelect);
    void addItemOnBottom(QGraphicsWidget* aItem, QGraphicsWidget* aAbove, double aSpacing, bool aSelect);
    void layoutItemsVerticallyInPage(QList<QGraphicsWidget*> aItems);
    void linkItems(QList<QGraphicsWidget*> aItems);
    void unlinkItems(QList<QGraphicsWidget*> aItems);
    void zoomOutToAll();
    void zoomIn();
    QList<WrBaseGraphicsItem> selectedBGItems() const;
    bool darkBackground() const;
    void setCustomData(const QMap<QString, QVariant>& aData);
    void delCustomData(const QUuid& aTypeId);
    QMap<QString, QVariant> getCustomData(const QUuid& aTypeId) const;
    QRectF getEmptyRect(int aWidth, int aHeight);
    void addUndoCommand(const QString& aText, void* aTarget, const QVariant& aOldValue, const QVariant& aNewValue,
                        std::function<void(void*, QVariant)> aApply);
    void addUndoCommand(const QString& aText, const QVariant& aOldValue, const QVariant& aNewValue,
                        std::function<void(QVariant)> aApply, bool aApplied);
    void addUndoCommand(const QString& aText, const QVariant& aOldValue, const QVariant& aNewValue,
                        std::function<void(QVariant)> aUndo, std::function<void(QVariant)> aRedo, bool aApplied);
};
