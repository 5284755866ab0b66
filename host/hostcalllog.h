#pragma once

#include <QList>
#include <QString>
#include <QVariant>

// One invokable call that a stand-in host object received: the method name and its arguments.
struct THostCall
{
    QString method;
    QVariantList arguments;
};

// Every stand-in host object records the calls it receives, so that tests can check which host
// method a wrapper reached and with what.
class THostCallLog
{
public:
    void record(const QString& aMethod, const QVariantList& aArguments = {});
    void clear();

    QList<THostCall> calls;
};
