#pragma once

#include "wrobject.h"

#include <QString>

class QWidget;

// The host's NMR tools manager, reached through WrMainWindow::nmrToolsManager().
class WrNMRToolsManager : public WrObject<QObject>
{
public:
    explicit WrNMRToolsManager(QObject* aObject = nullptr);

    void addWidget(QWidget* aWidget);
    void openProcFile(QString aFilePath);
    void updateAll(bool aForce);
};
