#pragma once

#include "iplugin.h"
#include "wrbasegraphicsitem.h"
#include "wrmainscene.h"
#include "wrmainview.h"
#include "wrmainwindow.h"
#include "wrundostack.h"

#include <QJsonObject>
#include <QObject>

Q_MOC_INCLUDE(<QGraphicsWidget>)

// Base class of every plug-in: answers the host's interface calls from the plug-in's JSON
// metadata and finds the host's main window, scene, view and undo stack for its subclasses.
//
// The host creates the object, then calls init with the metadata, then setup; the accessors give
// empty values until init has succeeded. Everything runs on the GUI thread. The object is a child
// of the application object; the wrappers it keeps never own the host's objects.
class TPlugin : public QObject, public IPlugin_v1_5
{
    Q_OBJECT
    // Each version listed on its own, so that the cast answers every identifier, oldest first.
    // The versions form one chain of primary bases: every answer is the IPlugin_v1_5 part.
    Q_INTERFACES(IPlugin IPlugin_v1_1 IPlugin_v1_2 IPlugin_v1_3 IPlugin_v1_4 IPlugin_v1_5)

public:
    // Looks the host's objects up once; objects the host creates later are not found.
    TPlugin();
    ~TPlugin() override;

    // The declaration order below is the order of these operations in the virtual table.
    QString name() const override;
    // The metadata's "display_name" when the key is present, else name().
    QString display_name() const override;
    QPair<int, int> version() const override;
    // Null when the metadata's "id" is not a UUID.
    QUuid id() const override;
    // Accepts only metadata that depends on Qt 6.8; on refusal nothing changes.
    bool init(const QJsonObject& aMetadata) override;
    // Does nothing; a subclass that overrides it calls the base first.
    void setup() override;
    QString trDescription() const override;
    QVariantList commandLineOptions() const override;
    void applyCommandLineOption(const QString& aOption, const QList<QString>& aValues) override;
    bool canCreateGraphicsItem(int aItemType) const override;
    QGraphicsWidget* createGraphicsItem(int aItemType) const override;
    QGraphicsWidget* createTableGraphicsItem(int aItemType) const override;
    void updateGraphicsItemContextMenu(QMenu* aMenu, QGraphicsWidget* aItem) override;

    // display_name() without a parenthesised remark, trimmed.
    QString display_name_base() const;
    // The main window's "language"; "en" when it has none or there is no main window.
    QString uiLanguage() const;
    // The "location" that the host added to the metadata.
    QString pluginPath() const;
    // The work folder that the host gives for aName; empty without the host's utilities object.
    QString workPath(const QString& aName) const;

public Q_SLOTS:
    // Connected by signature to the host scene's signals of the same names. The meta-object calls
    // them through the virtual table, so a subclass's override receives the signals.
    virtual void onActiveItemChanged(QGraphicsWidget* aItem);
    virtual void onFileOpened(const QString& filePath, int fileFormat);

protected:
    // As passed to the last successful init.
    QJsonObject metadata;
    // Wrappers of null when the host has no such object, and once the host has destroyed it.
    WrMainWindow mainWindow;
    WrUndoStack undoStack;
    WrMainScene mainScene;
    WrMainView mainView;
    // The item that the scene last reported as active.
    WrBaseGraphicsItem activeItem;
    // The host runs without a user interface.
    bool headless;
};
