#include "hostapplication.h"

#include "hostmainwindow.h"
#include "hostservices.h"

#include <QApplication>

TOzHost::TOzHost(QApplication& aApplication, bool aHeadless)
{
    aApplication.setProperty("isHeadless", aHeadless);
    if (QCoreApplication::organizationName().isEmpty()) {
        QCoreApplication::setOrganizationName(QStringLiteral("Quorvel"));
        QCoreApplication::setApplicationName(QStringLiteral("Ozmira"));
    }
    mainWindow = std::make_unique<WOzMainWindow>();
    installHostServices(&aApplication);
}

TOzHost::~TOzHost() = default;
