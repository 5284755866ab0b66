#include "tplugin.h"

#include "wrutilsproxy.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGraphicsWidget>
#include <QJsonArray>
#include <QMainWindow>
#include <QUndoStack>

namespace {

// The Qt version that a plug-in's metadata must name; fixed by the host's plug-in ABI, not taken
// from the Qt library that happens to be loaded.
const int cQtMajorVersion = 6;
const int cQtMinorVersion = 8;

// The first widget of that name that is a QMainWindow; a widget of the same name of another class
// does not end the search.
QMainWindow* findMainWindow()
{
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget* widget : widgets) {
        if (widget->objectName() != QLatin1String("mainWindow"))
            continue;
        if (auto* window = qobject_cast<QMainWindow*>(widget))
            return window;
    }
    return nullptr;
}

// Only the first "qt" entry counts; a later one cannot rescue a wrong version.
bool dependsOnSupportedQt(const QJsonObject& aMetadata)
{
    const QJsonArray dependencies = aMetadata.value(QLatin1String("dependencies")).toArray();
    for (const QJsonValue& dependency : dependencies) {
        const QJsonObject entry = dependency.toObject();
        if (entry.value(QLatin1String("name")).toString().toLower() != QLatin1String("qt"))
            continue;
        const QJsonArray version = entry.value(QLatin1String("version")).toArray();
        return version.at(0).toInt() == cQtMajorVersion && version.at(1).toInt() == cQtMinorVersion;
    }
    return false;
}

} // namespace

TPlugin::TPlugin()
    : QObject(QCoreApplication::instance()),
      mainWindow(nullptr),
      undoStack(nullptr),
      mainScene(nullptr),
      mainView(nullptr),
      activeItem(nullptr),
      headless(parent() && parent()->property("isHeadless").toBool())
{
    QMainWindow* window = findMainWindow();
    if (!window)
        return;
    mainWindow = WrMainWindow(window);

    auto* scene = window->findChild<QGraphicsScene*>(QStringLiteral("mainScene"), Qt::FindChildrenRecursively);
    mainScene = WrMainScene(scene);
    mainView = WrMainView(window->findChild<QGraphicsView*>(QStringLiteral("mainView"), Qt::FindChildrenRecursively));
    if (!scene)
        return;
    undoStack = WrUndoStack(
        scene->findChild<QUndoStack*>(QStringLiteral("sceneUndoStack"), Qt::FindChildrenRecursively));

    // The plug-in is built without the host scene's class, so its signals can only be named.
    connect(scene, SIGNAL(activeItemChanged(QGraphicsWidget*)), this, SLOT(onActiveItemChanged(QGraphicsWidget*)));
    connect(scene, SIGNAL(fileOpened(QString,int)), this, SLOT(onFileOpened(QString,int)));
}

TPlugin::~TPlugin() = default;

QString TPlugin::name() const
{
    return metadata.value(QLatin1String("name")).toString();
}

QString TPlugin::display_name() const
{
    // A present key wins even when its value is no string.
    if (!metadata.contains(QLatin1String("display_name")))
        return name();
    return metadata.value(QLatin1String("display_name")).toString();
}

QPair<int, int> TPlugin::version() const
{
    // Further elements, such as a build number, are not part of the version.
    const QJsonArray version = metadata.value(QLatin1String("version")).toArray();
    return {version.at(0).toInt(), version.at(1).toInt()};
}

QUuid TPlugin::id() const
{
    return QUuid::fromString(metadata.value(QLatin1String("id")).toString());
}

bool TPlugin::init(const QJsonObject& aMetadata)
{
    if (!dependsOnSupportedQt(aMetadata))
        return false;
    metadata = aMetadata;
    setObjectName(name());
    return true;
}

void TPlugin::setup()
{
}

QString TPlugin::trDescription() const
{
    const QJsonObject descriptions = metadata.value(QLatin1String("description")).toObject();
    const QString description = descriptions.value(uiLanguage()).toString();
    if (!description.isEmpty())
        return description;
    return descriptions.value(QLatin1String("en")).toString();
}

QVariantList TPlugin::commandLineOptions() const
{
    return metadata.value(QLatin1String("command_line_options")).toVariant().toList();
}

void TPlugin::applyCommandLineOption(const QString&, const QList<QString>&)
{
}

bool TPlugin::canCreateGraphicsItem(int) const
{
    return false;
}

QGraphicsWidget* TPlugin::createGraphicsItem(int) const
{
    return nullptr;
}

QGraphicsWidget* TPlugin::createTableGraphicsItem(int) const
{
    return nullptr;
}

void TPlugin::updateGraphicsItemContextMenu(QMenu*, QGraphicsWidget*)
{
}

QString TPlugin::display_name_base() const
{
    const QString displayName = display_name();
    // left() of a negative count, when there is no "(", keeps the whole text.
    return displayName.left(displayName.indexOf(QLatin1Char('('))).trimmed();
}

QString TPlugin::uiLanguage() const
{
    const QString language = mainWindow.object ? mainWindow.object->property("language").toString() : QString();
    return language.isEmpty() ? QStringLiteral("en") : language;
}

QString TPlugin::pluginPath() const
{
    return metadata.value(QLatin1String("location")).toString();
}

QString TPlugin::workPath(const QString& aName) const
{
    return WrUtilsProxy::instance()->Utils_Main_workPath(aName);
}

void TPlugin::onActiveItemChanged(QGraphicsWidget* aItem)
{
    activeItem = WrBaseGraphicsItem(aItem);
}

void TPlugin::onFileOpened(const QString&, int)
{
}
