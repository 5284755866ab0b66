#pragma once

#include <QByteArray>
#include <QPoint>
#include <QString>
#include <QWidget>

namespace Mime {
// Ozmira's scene understands this type as one raw SDF record.
inline constexpr char cSdfMolecule[] = "application/vnd.quorvel.ozmira.sdfmolecule";
} // namespace Mime

// The panel's drawing area: one SDF record drawn as a 2D structure with RDKit, scaled into the
// view, in colours that follow the light or dark palette. Dragging the drawing carries the raw
// record under Mime::cSdfMolecule.
//
// No meta-object of its own, so tr() is QWidget's. GUI thread only. The panel owns the view and
// drives it by writing the fields below and calling rebuildDrawing() or update().
class WSDFMoleculeView : public QWidget
{
public:
    explicit WSDFMoleculeView(QWidget* parent);
    ~WSDFMoleculeView() override;

    QSize sizeHint() const override;

    // Makes svg from sdfData, or message when RDKit cannot read or draw the record, then schedules
    // a repaint. Catches every exception: nothing RDKit throws leaves the view.
    void rebuildDrawing();

    // The record to draw and to drag: raw bytes of one record with its "$$$$" line; empty means
    // nothing to draw and nothing to drag.
    QByteArray sdfData;
    // The drawing made by rebuildDrawing(); empty means the message is shown instead.
    QByteArray svg;
    QString message;
    // Where a left press armed a drag; (-1, -1) while none is armed.
    QPoint dragStartPosition;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
};
