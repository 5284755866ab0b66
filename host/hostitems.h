#pragma once

#include "hostcalllog.h"

#include <QColor>
#include <QGraphicsWidget>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>
#include <QVariant>

// The NMR data object behind a spectrum item: entries, peaks, bins, units and the display maps of
// its curves (property "displayMapList", a list of maps with the key "TitleVisible").
class TOzNMRData : public QObject
{
    Q_OBJECT
    // Every write is recorded as "setDisplayMapList", so that writes of an unchanged list show.
    Q_PROPERTY(QVariantList displayMapList READ displayMapList WRITE setDisplayMapList)

public:
    explicit TOzNMRData(QObject* aParent = nullptr);

    QVariantList displayMapList() const;
    void setDisplayMapList(const QVariantList& aDisplayMaps);

    Q_INVOKABLE QVariantHash entryParamList(const QUuid& aEntryId) const;
    Q_INVOKABLE QVariantMap entryPeakList(const QUuid& aEntryId) const;
    Q_INVOKABLE QVariantMap entryTemplateList(const QUuid& aEntryId) const;
    // The points of the integral aIndex of the entry; sets *aOk when given.
    Q_INVOKABLE QList<int> integralRangeInPts(const QUuid& aEntryId, int aIndex, bool* aOk);
    Q_INVOKABLE void insertSpectrum(const QUuid& aEntryId, const QVariantMap& aSpectrum);
    Q_INVOKABLE QString xUnitsString() const;
    Q_INVOKABLE QString yUnitsString() const;
    Q_INVOKABLE void oneDsToPseudo2D(const QVariantMap& aOptions, int aCurve);
    Q_INVOKABLE void multiplotToPseudo2D();
    Q_INVOKABLE void setActiveCurve(int aCurve);
    Q_INVOKABLE double getStandardNoise(int aCurve) const;
    Q_INVOKABLE QVariantMap peaksMap(int aCurve) const;
    Q_INVOKABLE void setPeaksFromMap(int aCurve, const QVariantMap& aPeaks);
    Q_INVOKABLE QVariantMap binOptionsMap() const;
    Q_INVOKABLE void setBinOptionsMap(const QVariantMap& aOptions, int aCurve);
    Q_INVOKABLE QList<int> detectPeakRanges(const QUuid& aEntryId);

    mutable THostCallLog callLog;

private:
    QVariantList displayMaps;
    QHash<int, QVariantMap> peaksByCurve;
    QVariantMap binOptions;
};

// The plot widget of a spectrum item: curve colours, plot type, bin labels, and the assignment
// and hit indicators as properties.
class WOzNMRPlot : public QGraphicsWidget
{
    Q_OBJECT
    Q_PROPERTY(bool showAssignmentIndicators MEMBER showAssignmentIndicators)
    Q_PROPERTY(QMap<QUuid, QColor> assignmentIndicatorColorMap MEMBER assignmentIndicatorColorMap)
    Q_PROPERTY(QMap<QUuid, QString> assignmentCompoundNameMap MEMBER assignmentCompoundNameMap)
    Q_PROPERTY(bool showHitIndicators MEMBER showHitIndicators)
    Q_PROPERTY(QMap<QUuid, QColor> hitIndicatorColorMap MEMBER hitIndicatorColorMap)

public:
    enum PlotType { Plot1D, PlotPseudo2D, Plot2D };

    explicit WOzNMRPlot(QGraphicsItem* aParent = nullptr);

    Q_INVOKABLE void fullReset();
    Q_INVOKABLE void Update();
    Q_INVOKABLE QColor getCurveMainColor(int aCurve) const;
    Q_INVOKABLE void setCurveMainColor(int aCurve, const QColor& aColor);
    Q_INVOKABLE void setPlotType(int aPlotType);
    Q_INVOKABLE bool is1D();
    Q_INVOKABLE bool isPseudo2D();
    Q_INVOKABLE QVariantMap binLabelsMap() const;
    // Replaces the labels, or adds to them when aReplace is false.
    Q_INVOKABLE void updateBinLabels(const QVariantMap& aLabels, bool aReplace);
    Q_INVOKABLE void adjustPlotToaxis(bool aX, bool aY);

    mutable THostCallLog callLog;
    bool showAssignmentIndicators = false;
    QMap<QUuid, QColor> assignmentIndicatorColorMap;
    QMap<QUuid, QString> assignmentCompoundNameMap;
    bool showHitIndicators = false;
    QMap<QUuid, QColor> hitIndicatorColorMap;

private:
    QHash<int, QColor> curveColors;
    int plotType = Plot1D;
    QVariantMap binLabels;
};

// One item on the stand-in host's canvas. Its class name is what plug-ins test by name. A spectrum
// item has an NMR data object and a plot widget; the other kinds have none.
class WBaseGraphicsItem : public QGraphicsWidget
{
    Q_OBJECT
    Q_PROPERTY(QString originalFileName MEMBER originalFileName)
    Q_PROPERTY(QGraphicsWidget* nmrPlot READ nmrPlot)

public:
    enum ItemType { CustomItem = UserType + 1, TableItem, TextItem, MoleculeItem, NMRItem, ReportItem };

    explicit WBaseGraphicsItem(ItemType aItemType, QGraphicsItem* aParent = nullptr);

    int type() const override;
    QGraphicsWidget* nmrPlot() const;
    void paint(QPainter* aPainter, const QStyleOptionGraphicsItem* aOption, QWidget* aWidget) override;

    Q_INVOKABLE void setCustomData(const QVariantMap& aData);
    Q_INVOKABLE QVariantList getCustomData() const;
    // Drops the entries whose "DataTypeID" is aTypeId.
    Q_INVOKABLE void delCustomData(const QUuid& aTypeId);
    // Drops the entries whose "ID" is aId.
    Q_INVOKABLE void delCustomDataId(const QUuid& aId);
    Q_INVOKABLE void makeActive(bool aActive);
    // Links another canvas item by its id; other objects are not linkable.
    Q_INVOKABLE void linkObject(QObject* aObject);
    Q_INVOKABLE void delinkObject(QObject* aObject);
    Q_INVOKABLE QSet<QUuid> links();
    Q_INVOKABLE void sendMessage(int aType, const QVariant& aMessage);
    // The data types of the custom data entries.
    Q_INVOKABLE QSet<QUuid> getSharedDataIds() const;
    Q_INVOKABLE void autoIntegralsOrMultiplets(int aIntegrals);
    Q_INVOKABLE void autoPeaks(bool aReplace);
    Q_INVOKABLE void autoPeaks(const QVariantMap& aOptions, bool aReplace);
    Q_INVOKABLE void autoBins();
    Q_INVOKABLE void clearIntegralsOrMultiplets(int aIntegrals);
    Q_INVOKABLE void clearPeaks();
    Q_INVOKABLE void clearBins();
    Q_INVOKABLE void clearAnalysis();
    Q_INVOKABLE QUuid addMultipletOrIntegral(int aCurve, int aFrom, int aTo, int aKind);
    Q_INVOKABLE QList<QUuid> addPeaks1D(const QList<int>& aPoints);
    Q_INVOKABLE void changePeaksClass(const QList<QUuid>& aPeakIds, int aClass, const QString& aName);
    Q_INVOKABLE void changeIntegralsClass(const QList<QUuid>& aIntegralIds, int aClass);
    Q_INVOKABLE void delMultipletOrIntegral(const QUuid& aId, int aKind);
    // The tables and reports go beside the item on its scene; without a scene there is no place
    // for them and the answer is null.
    Q_INVOKABLE QGraphicsWidget* addParamsTable();
    Q_INVOKABLE QGraphicsWidget* addPeaksTable();
    Q_INVOKABLE QGraphicsWidget* addIntegralsTable();
    Q_INVOKABLE QGraphicsWidget* addMultipletReport(int aKind);
    Q_INVOKABLE QObject* getNMRData() const;
    Q_INVOKABLE void updatePlot();
    Q_INVOKABLE void setHighlightedLabel(const QList<QUuid>& aIds, bool aHighlighted);
    Q_INVOKABLE void applyProcessing(const QVariantMap& aProcessing);
    Q_INVOKABLE QUuid addSpectrumFromFile(const QString& aFilePath, bool aAsNew);
    Q_INVOKABLE void deleteSpectrum(const QUuid& aSpectrumId, bool aUpdate);
    Q_INVOKABLE int creationNo() const;
    Q_INVOKABLE void setNumNucStringForMultIntg(const QUuid& aId, const QString& aNumNuc);
    Q_INVOKABLE QVariantMap molMap() const;
    Q_INVOKABLE void setMolMap(const QVariantMap& aMolMap);
    Q_INVOKABLE void stackSpectraNoAnimation(const QList<QGraphicsWidget*>& aItems, bool aStack, int aOffset);
    Q_INVOKABLE void stackToPseudo2D(bool aStack);
    Q_INVOKABLE void setView(double aLeft, double aRight, double aBottom, double aTop, int aCurve, int aMode,
                             bool aKeepX, bool aKeepY, bool aUpdate);

    mutable THostCallLog callLog;
    const QUuid id = QUuid::createUuid();
    QString originalFileName;
    // Entries as the host keeps them; usually maps, but a plug-in must cope with anything.
    QVariantList customData;
    QVariantMap molecule;

private:
    QGraphicsWidget* addItemBeside(ItemType aItemType);

    ItemType itemType;
    int creationNumber;
    QSet<QUuid> linkedIds;
    TOzNMRData* nmrDataObject = nullptr;
    WOzNMRPlot* plot = nullptr;
};
