#pragma once

#include "wrobject.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <vector>

// The framework's name for a vector of doubles; the host answers frequency ratios under it.
using TVectorD = std::vector<double>;

// The host's nuclide and reference-compound tables. Each operation takes the nuclide's name.
class WrNMRDataTables : public WrObject<QObject>
{
public:
    explicit WrNMRDataTables(QObject* aObject = nullptr);

    // The shared wrapper of the object held by the application property "nmrDataTables".
    // Throws std::bad_alloc while the property holds no object; nothing is kept then, so the next
    // call looks again. Once found, the wrapper is kept for good. Callable from any thread.
    static WrNMRDataTables* instance();

    QStringList referenceCompounds(const QString& aNuclide);
    double naturalAbundance(const QString& aNuclide);
    double magneticMoment(const QString& aNuclide);
    double magnetogyricRatio(const QString& aNuclide);
    std::vector<double> frequencyRatios(const QString& aNuclide);
    double relativeReceptivityDp(const QString& aNuclide);
    double relativeReceptivityDc(const QString& aNuclide);
    double quadrupoleMoment(const QString& aNuclide);
    double linewidthFactor(const QString& aNuclide);
    double resonanceFrequency(const QString& aNuclide, double aFrequency);
    double protonFrequency(const QString& aNuclide, double aFrequency);
    QString spin(const QString& aNuclide);
    QVariantMap nuclideMap(const QString& aNuclide);
};
