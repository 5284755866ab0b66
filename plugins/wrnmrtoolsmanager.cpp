/*
 * Forwards tools-manager requests to the host by method name. None of them has a result, so calls
 * from another thread are queued.
 */
#include "wrnmrtoolsmanager.h"

WrNMRToolsManager::WrNMRToolsManager(QObject* aObject) : WrObject<QObject>(aObject) {}

void WrNMRToolsManager::addWidget(QWidget* aWidget)
{
    callHost("addWidget", wrArg("QWidget*", aWidget));
}

void WrNMRToolsManager::openProcFile(QString aFilePath)
{
    callHost("openProcessingFile", wrArg("QString", aFilePath));
}

void WrNMRToolsManager::updateAll(bool aForce)
{
    callHost("updateAll", wrArg("bool", aForce));
}
