#pragma once

#include "wrobject.h"

#include <QString>
#include <QStringList>

// The host's solvent table.
class WrNMRSolventData : public WrObject<QObject>
{
public:
    explicit WrNMRSolventData(QObject* aObject = nullptr);

    // The shared wrapper of the object held by the application property "nmrSolventData".
    // Throws std::bad_alloc while the property holds no object; nothing is kept then, so the next
    // call looks again. Once found, the wrapper is kept for good. Callable from any thread.
    static WrNMRSolventData* instance();

    QStringList solventAliases(const QString& aSolvent);
};
