/*
 * Forwards plot commands to the host widget by method name and keeps the indicator settings in Qt
 * properties of the widget. Calls with a result return a default when the call cannot be made: an
 * invalid colour, false or an empty map. Property getters read false or an empty map when the
 * property is missing or the wrapper holds null, and setters then write nothing.
 */
#include "wrnmrplot.h"

#include <QGraphicsWidget>

WrNMRPlot::WrNMRPlot(QGraphicsWidget* aObject) : WrObject<QGraphicsWidget>(aObject) {}

void WrNMRPlot::fullReset()
{
    callHost("fullReset");
}

void WrNMRPlot::Update()
{
    callHost("Update");
}

QColor WrNMRPlot::getCurveMainColor(int aCurve) const
{
    // The default is an invalid QColor, which QColor::isValid tells apart from any valid colour.
    return askHost<QColor>("getCurveMainColor", "QColor", {}, wrArg("int", aCurve));
}

void WrNMRPlot::setCurveMainColor(int aCurve, const QColor& aColor)
{
    callHost("setCurveMainColor", wrArg("int", aCurve), wrArg("QColor", aColor));
}

void WrNMRPlot::setPlotType(int aPlotType)
{
    callHost("setPlotType", wrArg("int", aPlotType));
}

bool WrNMRPlot::is1D()
{
    // A failed call gives false here and in isPseudo2D, so a plot can read as neither.
    return askHost<bool>("is1D", "bool", false);
}

bool WrNMRPlot::isPseudo2D()
{
    return askHost<bool>("isPseudo2D", "bool", false);
}

QMap<QString, QVariant> WrNMRPlot::binLabelsMap() const
{
    return askHost<QVariantMap>("binLabelsMap", "QVariantMap", {});
}

void WrNMRPlot::updateBinLabels(const QMap<QString, QVariant>& aLabels, bool aReplace)
{
    // Qt normalises "const QVariantMap&" to QVariantMap, so this matches a host method declared
    // with either form.
    callHost("updateBinLabels", wrArg("const QVariantMap&", aLabels), wrArg("bool", aReplace));
}

void WrNMRPlot::adjustPlotToaxis(bool aX, bool aY)
{
    callHost("adjustPlotToaxis", wrArg("bool", aX), wrArg("bool", aY));
}

void WrNMRPlot::setShowAssignmentIndicators(bool aShow)
{
    setHostProperty("showAssignmentIndicators", aShow);
}

bool WrNMRPlot::showAssignmentIndicators() const
{
    return hostProperty<bool>("showAssignmentIndicators");
}

void WrNMRPlot::setAssignmentIndicatorColorMap(const QMap<QUuid, QColor>& aColors)
{
    // The map is stored as a QVariant of QMap<QUuid, QColor>, and the matching getter reads it
    // back as that type.
    setHostProperty("assignmentIndicatorColorMap", aColors);
}

QMap<QUuid, QColor> WrNMRPlot::assignmentIndicatorColorMap() const
{
    return hostProperty<QMap<QUuid, QColor>>("assignmentIndicatorColorMap");
}

void WrNMRPlot::setAssignmentCompoundNameMap(const QMap<QUuid, QString>& aNames)
{
    setHostProperty("assignmentCompoundNameMap", aNames);
}

QMap<QUuid, QString> WrNMRPlot::assignmentCompoundNameMap() const
{
    return hostProperty<QMap<QUuid, QString>>("assignmentCompoundNameMap");
}

void WrNMRPlot::setShowHitIndicators(bool aShow)
{
    setHostProperty("showHitIndicators", aShow);
}

bool WrNMRPlot::showHitIndicators() const
{
    return hostProperty<bool>("showHitIndicators");
}

void WrNMRPlot::setHitIndicatorColorMap(const QMap<QUuid, QColor>& aColors)
{
    setHostProperty("hitIndicatorColorMap", aColors);
}

QMap<QUuid, QColor> WrNMRPlot::hitIndicatorColorMap() const
{
    return hostProperty<QMap<QUuid, QColor>>("hitIndicatorColorMap");
}
