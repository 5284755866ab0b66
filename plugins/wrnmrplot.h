#pragma once

#include "wrobject.h"

#include <QColor>
#include <QMap>
#include <QString>
#include <QUuid>
#include <QVariant>

class QGraphicsWidget;

// The plot widget behind one spectrum item of the host's canvas: curve colours, plot type, bin
// labels, and the assignment and hit indicators, which live in Qt properties of the widget.
// GUI thread only, like the widget itself.
class WrNMRPlot : public WrObject<QGraphicsWidget>
{
public:
    explicit WrNMRPlot(QGraphicsWidget* aObject = nullptr);

    void fullReset();
    void Update();
    QColor getCurveMainColor(int aCurve) const;
    void setCurveMainColor(int aCurve, const QColor& aColor);
    void setPlotType(int aPlotType);
    bool is1D();
    bool isPseudo2D();
    QMap<QString, QVariant> binLabelsMap() const;
    void updateBinLabels(const QMap<QString, QVariant>& aLabels, bool aReplace);
    void adjustPlotToaxis(bool aX, bool aY);

    // On a widget that does not declare these properties they become dynamic properties.
    void setShowAssignmentIndicators(bool aShow);
    bool showAssignmentIndicators() const;
    void setAssignmentIndicatorColorMap(const QMap<QUuid, QColor>& aColors);
    QMap<QUuid, QColor> assignmentIndicatorColorMap() const;
    void setAssignmentCompoundNameMap(const QMap<QUuid, QString>& aNames);
    QMap<QUuid, QString> assignmentCompoundNameMap() const;
    void setShowHitIndicators(bool aShow);
    bool showHitIndicators() const;
    void setHitIndicatorColorMap(const QMap<QUuid, QColor>& aColors);
    QMap<QUuid, QColor> hitIndicatorColorMap() const;
};
