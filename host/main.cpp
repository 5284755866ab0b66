// A small stand-in host application: a main window with its toolbar, scene and view, which loads
// the Molvane plug-in the way the real host does and shows its panel docked on the right.
//
// Usage: molvane-host [path/to/libmolvane.so]   (default: the module of this build)

#include "hostapplication.h"
#include "hostmainwindow.h"
#include "hostpluginloader.h"

#include <QApplication>
#include <QPluginLoader>
#include <QStringList>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    TOzHost host(application);

    const QStringList arguments = QApplication::arguments();
    QPluginLoader loader(arguments.size() > 1 ? arguments.at(1) : QStringLiteral(MOLVANE_MODULE_PATH));
    QString error;
    if (!loadHostPlugin(loader, &error)) {
        std::fprintf(stderr, "molvane-host: %s\n", qPrintable(error));
        return 1;
    }
    host.mainWindow->resize(1200, 800);
    host.mainWindow->show();
    return application.exec();
}
