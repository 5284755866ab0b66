// Takes a picture of the stand-in host with the Molvane panel docked and showing its first
// molecule. The host has no way to add SDF files from its command line, so the files given here
// are registered and indexed into the host's work folder first; the panel then finds them ready
// when it starts, exactly as after an earlier run.
//
// Usage: molvane-screenshot [--dark] <output.png> <file.sdf>...
//   --dark  the Fusion style with a dark palette, to see the panel and the drawing in dark mode
//
// Meant for a virtual X server (scripts/screenshot.sh); it writes into the host's real data and
// configuration folders, so give it a HOME of its own.

#include "hostapplication.h"
#include "hostmainwindow.h"
#include "hostpluginloader.h"
#include "tsdfindex.h"
#include "wrutilsproxy.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QPluginLoader>
#include <QStringList>
#include <QTimer>
#include <QWindow>

#include <atomic>
#include <cstdio>
#include <memory>

namespace {

const int cTimeoutMs = 60000;

QPalette darkPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(45, 45, 48));
    palette.setColor(QPalette::WindowText, QColor(230, 230, 230));
    palette.setColor(QPalette::Base, QColor(30, 30, 32));
    palette.setColor(QPalette::AlternateBase, QColor(45, 45, 48));
    palette.setColor(QPalette::ToolTipBase, QColor(30, 30, 32));
    palette.setColor(QPalette::ToolTipText, QColor(230, 230, 230));
    palette.setColor(QPalette::PlaceholderText, QColor(140, 140, 140));
    palette.setColor(QPalette::Text, QColor(230, 230, 230));
    palette.setColor(QPalette::Button, QColor(55, 55, 58));
    palette.setColor(QPalette::ButtonText, QColor(230, 230, 230));
    palette.setColor(QPalette::BrightText, Qt::red);
    palette.setColor(QPalette::Link, QColor(90, 160, 240));
    palette.setColor(QPalette::Highlight, QColor(60, 120, 200));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(120, 120, 120));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(120, 120, 120));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(120, 120, 120));
    return palette;
}

// Registers and indexes each file the way the panel's own jobs do, one after the other.
bool indexFiles(const QString& aWorkFolder, const QStringList& aFilePaths, QString* aError)
{
    if (!TSDFIndex::initialize(aWorkFolder, aError))
        return false;
    for (const QString& filePath : aFilePaths) {
        const TSDFAddSourceResult source = TSDFIndex::addSource(QFileInfo(filePath).absoluteFilePath(), aWorkFolder, true);
        if (!source.errorMessage.isEmpty()) {
            *aError = QStringLiteral("%1: %2").arg(filePath, source.errorMessage);
            return false;
        }
        if (!source.needsIndexing)
            continue;
        const TSDFIndexResult result = TSDFIndex::indexSource(source.sourceId, source.filePath, aWorkFolder,
                                                              std::make_shared<std::atomic<bool>>(false), {});
        if (!result.errorMessage.isEmpty()) {
            *aError = QStringLiteral("%1: %2").arg(filePath, result.errorMessage);
            return false;
        }
    }
    return true;
}

int fail(const QString& aMessage)
{
    std::fprintf(stderr, "molvane-screenshot: %s\n", qPrintable(aMessage));
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QStringList arguments = QApplication::arguments().mid(1);
    const bool dark = arguments.removeAll(QStringLiteral("--dark")) > 0;
    if (arguments.size() < 2)
        return fail(QStringLiteral("usage: molvane-screenshot [--dark] <output.png> <file.sdf>..."));
    const QString outputPath = arguments.takeFirst();
    if (dark) {
        QApplication::setStyle(QStringLiteral("Fusion"));
        QApplication::setPalette(darkPalette());
    }

    TOzHost host(application);
    // The same folder the plug-in will be given: ask the host's utilities object, as it does.
    const QString workFolder = WrUtilsProxy::instance()->Utils_Main_workPath(QStringLiteral("molvane"));
    QString error;
    if (!indexFiles(workFolder, arguments, &error))
        return fail(error);

    QPluginLoader loader(QStringLiteral(MOLVANE_MODULE_PATH));
    if (!loadHostPlugin(loader, &error))
        return fail(error);
    host.mainWindow->resize(1200, 800);
    host.mainWindow->show();

    // The panel shows its first molecule while it is built; what remains to wait for is the
    // window on screen and its first paint.
    auto* status = host.mainWindow->findChild<QLabel*>(QStringLiteral("Molvane.StatusLabel"));
    if (!status)
        return fail(QStringLiteral("the plug-in made no panel"));
    QElapsedTimer clock;
    clock.start();
    int result = 1;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const QWindow* window = host.mainWindow->windowHandle();
        const bool ready = window && window->isExposed() && status->text().contains(QLatin1String(" - molecule "));
        if (!ready && clock.elapsed() < cTimeoutMs)
            return;
        poll.stop();
        if (!ready)
            fail(QStringLiteral("no molecule shown; status line: %1").arg(status->text()));
        else if (!host.mainWindow->grab().save(outputPath))
            fail(QStringLiteral("cannot write %1").arg(outputPath));
        else
            result = 0;
        QApplication::quit();
    });
    // Half a second between looks leaves the first paint, which draws the molecule, time to run.
    poll.start(500);
    QApplication::exec();
    return result;
}
