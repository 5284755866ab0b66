#pragma once

#include "wrnmrdata.h"
#include "wrnmrplot.h"
#include "wrobject.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QUuid>
#include <QVariant>

class QGraphicsWidget;

// The host's message kinds. Their values are the host's own; the plug-in passes a value through
// as an int and names none itself.
enum MessageType : int;

// One item on the host's canvas (an NMR spectrum, a molecule, a text, a table...). GUI thread
// only, like the item itself; the item must outlive every call made through the wrapper.
class WrBaseGraphicsItem : public WrObject<QGraphicsWidget>
{
public:
    explicit WrBaseGraphicsItem(QGraphicsWidget* aObject = nullptr);

    void setCustomData(const QMap<QString, QVariant>& aData);
    QList<QVariant> getCustomDataList() const;
    // The entries whose "DataTypeID" is aTypeId. For the multiplets data type the entries that
    // hold "MultipletsDetailsData" stand in when no entry carries the identifier.
    QList<QVariant> getCustomDataList(const QUuid& aTypeId) const;
    QMap<QString, QVariant> getFirstCustomData(const QUuid& aTypeId) const;
    void makeActive(bool aActive);
    void delCustomData(const QUuid& aTypeId);
    void delCustomDataId(const QUuid& aId);
    void linkObject(QObject* aObject);
    void delinkObject(QObject* aObject);
    QSet<QUuid> links();
    void sendMessage(MessageType aType, const QVariant& aMessage);
    QSet<QUuid> getSharedDataIds() const;
    QString originalFileName() const;
    void autoIntegrals();
    void autoMultiplets();
    void autoPeaks(bool aReplace);
    void autoPeaks(const QMap<QString, QVariant>& aOptions, bool aReplace);
    void autoBins();
    void clearIntegrals();
    void clearMultiplets();
    void clearPeaks();
    void clearBins();
    void clearAnalysis();
    QUuid addMultipletOrIntegral(int aCurve, int aFrom, int aTo, int aKind);
    QList<QUuid> addPeaks1D(const QList<int>& aPoints);
    void changePeaksClass(const QList<QUuid>& aPeakIds, int aClass, const QString& aName);
    void changeIntegralsClass(const QList<QUuid>& aIntegralIds, int aClass);
    void delMultipletOrIntegral(const QUuid& aId, int aKind);
    WrBaseGraphicsItem addParamsTable();
    WrBaseGraphicsItem addPeaksTable();
    WrBaseGraphicsItem addIntegralsTable();
    WrBaseGraphicsItem addMultipletReport(int aKind);
    WrNMRData nmrData() const;
    WrNMRPlot nmrPlot() const;
    void updatePlot();
    void setHighlightedLabel(QList<QUuid> aIds, bool aHighlighted);
    void applyProcessing(const QMap<QString, QVariant>& aProcessing);
    QUuid addSpectrum(const QString& aFilePath, bool aAsNew);
    void deleteSpectrum(const QUuid& aSpectrumId, bool aUpdate);
    int creationNo() const;
    void setNumNucStringForMultIntg(const QUuid& aId, const QString& aNumNuc);
    QMap<QString, QVariant> molMap() const;
    void setMolMap(const QMap<QString, QVariant>& aMolMap);
    void stackSpectraNoAnimation(QList<QGraphicsWidget*> aItems, bool aStack, int aOffset);
    void stackToPseudo2D(bool aStack);
    void setView(double aLeft, double aRight, double aBottom, double aTop, int aCurve, int aMode,
                 bool aKeepX, bool aKeepY, bool aUpdate);
};
