#pragma once

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QUuid>
#include <QVariant>
#include <QtPlugin>

class QGraphicsWidget;
class QMenu;

// The interfaces through which the host talks to a plug-in object. The host was built against
// its own copy of these declarations and calls the operations by their position in the virtual
// table, so the order of the operations across the whole chain must never change: a new version
// only ever appends operations after those of the version it derives from. The interfaces hold no
// data and each derives singly from the previous one, so every version's part of an object lies
// at the same address.

// Interface identifiers, all under the host's reverse-domain prefix. A plug-in's metadata record
// names the first one; the plug-in object answers all six when the host casts it.
#define IPlugin_iid "com.quorvel.ozmira.IPlugin/1.0"
#define IPlugin_v1_1_iid "com.quorvel.ozmira.IPlugin/1.1"
#define IPlugin_v1_2_iid "com.quorvel.ozmira.IPlugin/1.2"
#define IPlugin_v1_3_iid "com.quorvel.ozmira.IPlugin/1.3"
#define IPlugin_v1_4_iid "com.quorvel.ozmira.IPlugin/1.4"
#define IPlugin_v1_5_iid "com.quorvel.ozmira.IPlugin/1.5"

class IPlugin
{
public:
    virtual ~IPlugin() = default;

    virtual QString name() const = 0;
    // Major, then minor version of the plug-in.
    virtual QPair<int, int> version() const = 0;
    // The plug-in's description in the host's interface language.
    virtual QString trDescription() const = 0;
    // Hands over the plug-in's JSON metadata; false refuses the plug-in. Called once before setup.
    virtual bool init(const QJsonObject& aMetadata) = 0;
    // Builds the plug-in's user interface; called after a successful init.
    virtual void setup() = 0;
};

class IPlugin_v1_1 : public IPlugin
{
public:
    virtual QVariantList commandLineOptions() const = 0;
    virtual void applyCommandLineOption(const QString& aOption, const QList<QString>& aValues) = 0;
};

class IPlugin_v1_2 : public IPlugin_v1_1
{
public:
    virtual QUuid id() const = 0;
};

class IPlugin_v1_3 : public IPlugin_v1_2
{
public:
    virtual bool canCreateGraphicsItem(int aItemType) const = 0;
    // The new canvas items belong to the caller.
    virtual QGraphicsWidget* createGraphicsItem(int aItemType) const = 0;
    virtual QGraphicsWidget* createTableGraphicsItem(int aItemType) const = 0;
};

class IPlugin_v1_4 : public IPlugin_v1_3
{
public:
    // The name shown to the user.
    virtual QString display_name() const = 0;
};

class IPlugin_v1_5 : public IPlugin_v1_4
{
public:
    virtual void updateGraphicsItemContextMenu(QMenu* aMenu, QGraphicsWidget* aItem) = 0;
};

Q_DECLARE_INTERFACE(IPlugin, IPlugin_iid)
Q_DECLARE_INTERFACE(IPlugin_v1_1, IPlugin_v1_1_iid)
Q_DECLARE_INTERFACE(IPlugin_v1_2, IPlugin_v1_2_iid)
Q_DECLARE_INTERFACE(IPlugin_v1_3, IPlugin_v1_3_iid)
Q_DECLARE_INTERFACE(IPlugin_v1_4, IPlugin_v1_4_iid)
Q_DECLARE_INTERFACE(IPlugin_v1_5, IPlugin_v1_5_iid)
