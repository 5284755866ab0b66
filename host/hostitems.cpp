#include "hostitems.h"

#include <QGraphicsScene>
#include <QPainter>

namespace {

// New tables and reports take this size and sit this far to the right of the item they were asked
// of; for an item whose scene rect is (0, 0, 200, 150), one lands at (220, 0, 240, 160).
const QSizeF cBesideItemSize(240, 160);
const double cBesideItemSpacing = 20;

// The host numbers its canvas items in the order they were made, across all scenes.
int createdItemCount = 0;

} // namespace

// Starts with a single display map that shows the title, so a plug-in that reads "displayMapList"
// before writing it sees one curve's map rather than an empty list.
TOzNMRData::TOzNMRData(QObject* aParent) : QObject(aParent), displayMaps({QVariantMap{{"TitleVisible", true}}}) {}

QVariantList TOzNMRData::displayMapList() const
{
    return displayMaps;
}

void TOzNMRData::setDisplayMapList(const QVariantList& aDisplayMaps)
{
    callLog.record("setDisplayMapList", {aDisplayMaps});
    displayMaps = aDisplayMaps;
}

QVariantHash TOzNMRData::entryParamList(const QUuid& aEntryId) const
{
    callLog.record("entryParamList", {aEntryId});
    // Echoes the requested id under "EntryId", so a test can tell which entry the wrapper asked
    // for; the peak and template lists below answer the same way.
    return {{"EntryId", aEntryId}};
}

QVariantMap TOzNMRData::entryPeakList(const QUuid& aEntryId) const
{
    callLog.record("entryPeakList", {aEntryId});
    return {{"EntryId", aEntryId}};
}

QVariantMap TOzNMRData::entryTemplateList(const QUuid& aEntryId) const
{
    callLog.record("entryTemplateList", {aEntryId});
    return {{"EntryId", aEntryId}};
}

QList<int> TOzNMRData::integralRangeInPts(const QUuid& aEntryId, int aIndex, bool* aOk)
{
    callLog.record("integralRangeInPts", {aEntryId, aIndex, QVariant::fromValue(aOk)});
    // A null aOk is allowed and left alone; a given flag is set to true.
    if (aOk)
        *aOk = true;
    // Each index owns a block of 100 points: index 0 gives 0 to 99, index 2 gives 200 to 299.
    return {aIndex * 100, aIndex * 100 + 99};
}

void TOzNMRData::insertSpectrum(const QUuid& aEntryId, const QVariantMap& aSpectrum)
{
    callLog.record("insertSpectrum", {aEntryId, aSpectrum});
}

QString TOzNMRData::xUnitsString() const
{
    callLog.record("xUnitsString");
    return QStringLiteral("ppm");
}

QString TOzNMRData::yUnitsString() const
{
    callLog.record("yUnitsString");
    return QStringLiteral("a.u.");
}

void TOzNMRData::oneDsToPseudo2D(const QVariantMap& aOptions, int aCurve)
{
    callLog.record("oneDsToPseudo2D", {aOptions, aCurve});
}

void TOzNMRData::multiplotToPseudo2D()
{
    callLog.record("multiplotToPseudo2D");
}

void TOzNMRData::setActiveCurve(int aCurve)
{
    callLog.record("setActiveCurve", {aCurve});
}

double TOzNMRData::getStandardNoise(int aCurve) const
{
    callLog.record("getStandardNoise", {aCurve});
    // The answer differs per curve, so a test can see which curve was asked: curve 3 gives 3.5.
    return 0.5 + aCurve;
}

QVariantMap TOzNMRData::peaksMap(int aCurve) const
{
    callLog.record("peaksMap", {aCurve});
    // A curve that was never set yields an empty map.
    return peaksByCurve.value(aCurve);
}

void TOzNMRData::setPeaksFromMap(int aCurve, const QVariantMap& aPeaks)
{
    callLog.record("setPeaksFromMap", {aCurve, aPeaks});
    // Replaces the whole map of that curve; other curves keep theirs.
    peaksByCurve.insert(aCurve, aPeaks);
}

QVariantMap TOzNMRData::binOptionsMap() const
{
    callLog.record("binOptionsMap");
    return binOptions;
}

void TOzNMRData::setBinOptionsMap(const QVariantMap& aOptions, int aCurve)
{
    callLog.record("setBinOptionsMap", {aOptions, aCurve});
    // One options map serves all curves; aCurve only reaches the log, and each call replaces the
    // previous options.
    binOptions = aOptions;
}

QList<int> TOzNMRData::detectPeakRanges(const QUuid& aEntryId)
{
    callLog.record("detectPeakRanges", {aEntryId});
    // A fixed answer, whatever the entry.
    return {10, 20, 30, 40};
}

WOzNMRPlot::WOzNMRPlot(QGraphicsItem* aParent) : QGraphicsWidget(aParent) {}

void WOzNMRPlot::fullReset()
{
    callLog.record("fullReset");
}

void WOzNMRPlot::Update()
{
    callLog.record("Update");
    // Besides logging, schedules a repaint of the graphics item.
    update();
}

QColor WOzNMRPlot::getCurveMainColor(int aCurve) const
{
    callLog.record("getCurveMainColor", {aCurve});
    // A curve that was never coloured reads as dark blue.
    return curveColors.value(aCurve, QColor(Qt::darkBlue));
}

void WOzNMRPlot::setCurveMainColor(int aCurve, const QColor& aColor)
{
    callLog.record("setCurveMainColor", {aCurve, aColor});
    curveColors.insert(aCurve, aColor);
}

void WOzNMRPlot::setPlotType(int aPlotType)
{
    callLog.record("setPlotType", {aPlotType});
    // Any integer is stored unchecked; a value that is neither Plot1D nor PlotPseudo2D, such as
    // Plot2D or 5, makes both is1D and isPseudo2D false.
    plotType = aPlotType;
}

bool WOzNMRPlot::is1D()
{
    callLog.record("is1D");
    return plotType == Plot1D;
}

bool WOzNMRPlot::isPseudo2D()
{
    callLog.record("isPseudo2D");
    return plotType == PlotPseudo2D;
}

QVariantMap WOzNMRPlot::binLabelsMap() const
{
    callLog.record("binLabelsMap");
    return binLabels;
}

void WOzNMRPlot::updateBinLabels(const QVariantMap& aLabels, bool aReplace)
{
    callLog.record("updateBinLabels", {aLabels, aReplace});
    // Keys present in both maps take the new value: {a: 1} updated with {a: 2, b: 3} gives {a: 2,
    // b: 3} either way, but updated with {b: 3} it keeps a only when aReplace is false, giving {a:
    // 1, b: 3}.
    if (aReplace)
        binLabels.clear();
    binLabels.insert(aLabels);
}

void WOzNMRPlot::adjustPlotToaxis(bool aX, bool aY)
{
    callLog.record("adjustPlotToaxis", {aX, aY});
}

// The pre-increment makes the first item of the process number 1, and every later item, including
// tables and reports made beside others, takes the next number.
WBaseGraphicsItem::WBaseGraphicsItem(ItemType aItemType, QGraphicsItem* aParent)
    : QGraphicsWidget(aParent), itemType(aItemType), creationNumber(++createdItemCount)
{
    // Every kind of item can be selected and dragged, which the selection-based scene and window
    // calls rely on.
    setFlags(ItemIsSelectable | ItemIsMovable);
    // Only spectrum items get children; for the other kinds nmrDataObject and plot stay null, so
    // getNMRData answers null and updatePlot does nothing.
    if (itemType != NMRItem)
        return;
    // Both objects are children of the item, the data object as a QObject and the plot as a
    // graphics item, so they go when the item is destroyed.
    nmrDataObject = new TOzNMRData(this);
    plot = new WOzNMRPlot(this);
}

int WBaseGraphicsItem::type() const
{
    // The kinds start above QGraphicsItem::UserType, so their values never clash with Qt's own
    // item types.
    return itemType;
}

QGraphicsWidget* WBaseGraphicsItem::nmrPlot() const
{
    return plot;
}

void WBaseGraphicsItem::paint(QPainter* aPainter, const QStyleOptionGraphicsItem*, QWidget*)
{
    // A selected item gets a blue frame and others a grey one; the centre shows the molecule map's
    // "Name", which is empty for items without a molecule.
    aPainter->setPen(isSelected() ? Qt::blue : Qt::gray);
    aPainter->drawRect(rect());
    aPainter->drawText(rect(), Qt::AlignCenter, molecule.value("Name").toString());
}

void WBaseGraphicsItem::setCustomData(const QVariantMap& aData)
{
    callLog.record("setCustomData", {aData});
    // Appends without checking for duplicates: storing the same map twice leaves two entries.
    customData.append(aData);
}

QVariantList WBaseGraphicsItem::getCustomData() const
{
    callLog.record("getCustomData");
    return customData;
}

void WBaseGraphicsItem::delCustomData(const QUuid& aTypeId)
{
    callLog.record("delCustomData", {aTypeId});
    // Removes every matching entry, not just the first.
    customData.removeIf([&](const QVariant& aEntry) { return aEntry.toMap().value("DataTypeID").toUuid() == aTypeId; });
}

void WBaseGraphicsItem::delCustomDataId(const QUuid& aId)
{
    callLog.record("delCustomDataId", {aId});
    customData.removeIf([&](const QVariant& aEntry) { return aEntry.toMap().value("ID").toUuid() == aId; });
}

void WBaseGraphicsItem::makeActive(bool aActive)
{
    callLog.record("makeActive", {aActive});
}

void WBaseGraphicsItem::linkObject(QObject* aObject)
{
    callLog.record("linkObject", {QVariant::fromValue(aObject)});
    // Only the other item's id is kept, in a set, so linking the same item twice leaves one link;
    // any other object is logged and ignored.
    if (auto* item = qobject_cast<WBaseGraphicsItem*>(aObject))
        linkedIds.insert(item->id);
}

void WBaseGraphicsItem::delinkObject(QObject* aObject)
{
    callLog.record("delinkObject", {QVariant::fromValue(aObject)});
    if (auto* item = qobject_cast<WBaseGraphicsItem*>(aObject))
        linkedIds.remove(item->id);
}

QSet<QUuid> WBaseGraphicsItem::links()
{
    callLog.record("links");
    return linkedIds;
}

void WBaseGraphicsItem::sendMessage(int aType, const QVariant& aMessage)
{
    callLog.record("sendMessage", {aType, aMessage});
}

QSet<QUuid> WBaseGraphicsItem::getSharedDataIds() const
{
    callLog.record("getSharedDataIds");
    QSet<QUuid> typeIds;
    // Entries that share a "DataTypeID" collapse into one id, because the result is a set.
    for (const QVariant& entry : customData)
        typeIds.insert(entry.toMap().value("DataTypeID").toUuid());
    return typeIds;
}

void WBaseGraphicsItem::autoIntegralsOrMultiplets(int aIntegrals)
{
    callLog.record("autoIntegralsOrMultiplets", {aIntegrals});
}

void WBaseGraphicsItem::autoPeaks(bool aReplace)
{
    callLog.record("autoPeaks", {aReplace});
}

void WBaseGraphicsItem::autoPeaks(const QVariantMap& aOptions, bool aReplace)
{
    callLog.record("autoPeaks", {aOptions, aReplace});
}

void WBaseGraphicsItem::autoBins()
{
    callLog.record("autoBins");
}

void WBaseGraphicsItem::clearIntegralsOrMultiplets(int aIntegrals)
{
    callLog.record("clearIntegralsOrMultiplets", {aIntegrals});
}

void WBaseGraphicsItem::clearPeaks()
{
    callLog.record("clearPeaks");
}

void WBaseGraphicsItem::clearBins()
{
    callLog.record("clearBins");
}

void WBaseGraphicsItem::clearAnalysis()
{
    callLog.record("clearAnalysis");
}

QUuid WBaseGraphicsItem::addMultipletOrIntegral(int aCurve, int aFrom, int aTo, int aKind)
{
    callLog.record("addMultipletOrIntegral", {aCurve, aFrom, aTo, aKind});
    // Makes a fresh random id on each call and stores nothing, so later calls cannot look the id
    // up.
    return QUuid::createUuid();
}

QList<QUuid> WBaseGraphicsItem::addPeaks1D(const QList<int>& aPoints)
{
    callLog.record("addPeaks1D", {QVariant::fromValue(aPoints)});
    QList<QUuid> peakIds;
    // One new id per point, in point order; an empty list gives an empty answer.
    for (qsizetype i = 0; i < aPoints.size(); ++i)
        peakIds.append(QUuid::createUuid());
    return peakIds;
}

void WBaseGraphicsItem::changePeaksClass(const QList<QUuid>& aPeakIds, int aClass, const QString& aName)
{
    callLog.record("changePeaksClass", {QVariant::fromValue(aPeakIds), aClass, aName});
}

void WBaseGraphicsItem::changeIntegralsClass(const QList<QUuid>& aIntegralIds, int aClass)
{
    callLog.record("changeIntegralsClass", {QVariant::fromValue(aIntegralIds), aClass});
}

void WBaseGraphicsItem::delMultipletOrIntegral(const QUuid& aId, int aKind)
{
    callLog.record("delMultipletOrIntegral", {aId, aKind});
}

QGraphicsWidget* WBaseGraphicsItem::addParamsTable()
{
    callLog.record("addParamsTable");
    // Every table request makes the same plain table item; only the log tells the requests apart.
    return addItemBeside(TableItem);
}

QGraphicsWidget* WBaseGraphicsItem::addPeaksTable()
{
    callLog.record("addPeaksTable");
    return addItemBeside(TableItem);
}

QGraphicsWidget* WBaseGraphicsItem::addIntegralsTable()
{
    callLog.record("addIntegralsTable");
    return addItemBeside(TableItem);
}

QGraphicsWidget* WBaseGraphicsItem::addMultipletReport(int aKind)
{
    callLog.record("addMultipletReport", {aKind});
    return addItemBeside(ReportItem);
}

QGraphicsWidget* WBaseGraphicsItem::addItemBeside(ItemType aItemType)
{
    // An item that is not on a scene has nowhere to put the new one.
    if (!scene())
        return nullptr;
    auto* item = new WBaseGraphicsItem(aItemType);
    // The new item goes to the right of this item's scene rect, aligned with its top edge.
    item->setGeometry(QRectF(sceneBoundingRect().topRight() + QPointF(cBesideItemSpacing, 0), cBesideItemSize));
    // The call goes through the QGraphicsScene pointer, and QGraphicsScene::addItem is not
    // virtual, so the scene's own logging addItem is not reached and the new item's selection is
    // left unchanged.
    scene()->addItem(item);
    return item;
}

QObject* WBaseGraphicsItem::getNMRData() const
{
    callLog.record("getNMRData");
    return nmrDataObject;
}

void WBaseGraphicsItem::updatePlot()
{
    callLog.record("updatePlot");
    // Repaints the plot only where one exists, which means only on spectrum items.
    if (plot)
        plot->update();
}

void WBaseGraphicsItem::setHighlightedLabel(const QList<QUuid>& aIds, bool aHighlighted)
{
    callLog.record("setHighlightedLabel", {QVariant::fromValue(aIds), aHighlighted});
}

void WBaseGraphicsItem::applyProcessing(const QVariantMap& aProcessing)
{
    callLog.record("applyProcessing", {aProcessing});
}

QUuid WBaseGraphicsItem::addSpectrumFromFile(const QString& aFilePath, bool aAsNew)
{
    callLog.record("addSpectrumFromFile", {aFilePath, aAsNew});
    return QUuid::createUuid();
}

void WBaseGraphicsItem::deleteSpectrum(const QUuid& aSpectrumId, bool aUpdate)
{
    callLog.record("deleteSpectrum", {aSpectrumId, aUpdate});
}

int WBaseGraphicsItem::creationNo() const
{
    callLog.record("creationNo");
    return creationNumber;
}

void WBaseGraphicsItem::setNumNucStringForMultIntg(const QUuid& aId, const QString& aNumNuc)
{
    callLog.record("setNumNucStringForMultIntg", {aId, aNumNuc});
}

QVariantMap WBaseGraphicsItem::molMap() const
{
    callLog.record("molMap");
    return molecule;
}

void WBaseGraphicsItem::setMolMap(const QVariantMap& aMolMap)
{
    callLog.record("setMolMap", {aMolMap});
    molecule = aMolMap;
    // Repaints because paint draws the molecule's name.
    update();
}

void WBaseGraphicsItem::stackSpectraNoAnimation(const QList<QGraphicsWidget*>& aItems, bool aStack, int aOffset)
{
    callLog.record("stackSpectraNoAnimation", {QVariant::fromValue(aItems), aStack, aOffset});
}

void WBaseGraphicsItem::stackToPseudo2D(bool aStack)
{
    callLog.record("stackToPseudo2D", {aStack});
}

void WBaseGraphicsItem::setView(double aLeft, double aRight, double aBottom, double aTop, int aCurve, int aMode,
                                bool aKeepX, bool aKeepY, bool aUpdate)
{
    callLog.record("setView", {aLeft, aRight, aBottom, aTop, aCurve, aMode, aKeepX, aKeepY, aUpdate});
}
