/*
 * Reaches the host's nuclide tables through one shared wrapper, found in an application property,
 * and forwards each lookup by method name with the nuclide's name as argument. Numbers read 0.0
 * and strings and lists read empty when the call cannot be made, so such an answer cannot be told
 * apart from a failed call. Each lookup asks for a result, so it only succeeds on the thread of
 * the tables object.
 */
#include "wrnmrdatatables.h"

#include <QCoreApplication>

WrNMRDataTables::WrNMRDataTables(QObject* aObject) : WrObject(aObject) {}

WrNMRDataTables* WrNMRDataTables::instance()
{
    // The check throws out of the static's initialisation, which C++ then treats as not done.
    static WrNMRDataTables shared(
        q_check_ptr(QCoreApplication::instance()->property("nmrDataTables").value<QObject*>()));
    // The static is built once under C++'s thread-safe initialisation. Later calls return the same
    // wrapper, whose pointer reads null once the tables object is destroyed.
    return &shared;
}

QStringList WrNMRDataTables::referenceCompounds(const QString& aNuclide)
{
    return askHost<QStringList>("referenceCompounds", "QStringList", {}, wrArg("QString", aNuclide));
}

double WrNMRDataTables::naturalAbundance(const QString& aNuclide)
{
    return askHost<double>("naturalAbundance", "double", 0.0, wrArg("QString", aNuclide));
}

double WrNMRDataTables::magneticMoment(const QString& aNuclide)
{
    return askHost<double>("magneticMoment", "double", 0.0, wrArg("QString", aNuclide));
}

double WrNMRDataTables::magnetogyricRatio(const QString& aNuclide)
{
    return askHost<double>("magnetogyricRatio", "double", 0.0, wrArg("QString", aNuclide));
}

std::vector<double> WrNMRDataTables::frequencyRatios(const QString& aNuclide)
{
    // The result type travels as "TVectorD", the name the host answers under; the header makes it
    // the same type as std::vector<double>.
    return askHost<std::vector<double>>("frequencyRatios", "TVectorD", {}, wrArg("QString", aNuclide));
}

double WrNMRDataTables::relativeReceptivityDp(const QString& aNuclide)
{
    return askHost<double>("relativeReceptivityDp", "double", 0.0, wrArg("QString", aNuclide));
}

double WrNMRDataTables::relativeReceptivityDc(const QString& aNuclide)
{
    return askHost<double>("relativeReceptivityDc", "double", 0.0, wrArg("QString", aNuclide));
}

double WrNMRDataTables::quadrupoleMoment(const QString& aNuclide)
{
    return askHost<double>("quadrupoleMoment", "double", 0.0, wrArg("QString", aNuclide));
}

double WrNMRDataTables::linewidthFactor(const QString& aNuclide)
{
    return askHost<double>("linewidthFactor", "double", 0.0, wrArg("QString", aNuclide));
}

double WrNMRDataTables::resonanceFrequency(const QString& aNuclide, double aFrequency)
{
    // aFrequency is passed through unchanged, and its unit is the host's to define.
    return askHost<double>("resonanceFrequency", "double", 0.0,
                           wrArg("QString", aNuclide), wrArg("double", aFrequency));
}

double WrNMRDataTables::protonFrequency(const QString& aNuclide, double aFrequency)
{
    return askHost<double>("protonFrequency", "double", 0.0,
                           wrArg("QString", aNuclide), wrArg("double", aFrequency));
}

QString WrNMRDataTables::spin(const QString& aNuclide)
{
    return askHost<QString>("spin", "QString", {}, wrArg("QString", aNuclide));
}

QVariantMap WrNMRDataTables::nuclideMap(const QString& aNuclide)
{
    return askHost<QVariantMap>("nuclideMap", "QVariantMap", {}, wrArg("QString", aNuclide));
}
