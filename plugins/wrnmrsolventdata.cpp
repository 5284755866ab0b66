#include "wrnmrsolventdata.h"

#include <QCoreApplication>

WrNMRSolventData::WrNMRSolventData(QObject* aObject) : WrObject(aObject) {}

WrNMRSolventData* WrNMRSolventData::instance()
{
    // The check throws out of the static's initialisation, which C++ then treats as not done.
    static WrNMRSolventData shared(
        q_check_ptr(QCoreApplication::instance()->property("nmrSolventData").value<QObject*>()));
    return &shared;
}

QStringList WrNMRSolventData::solventAliases(const QString& aSolvent)
{
    return askHost<QStringList>("solventAliases", "QStringList", {}, wrArg("QString", aSolvent));
}
