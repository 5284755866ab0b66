#include "wmolvanewidget.h"

#include <QApplication>
#include <QDrag>
#include <QEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QSvgRenderer>

#include <GraphMol/Conformer.h>
#include <GraphMol/Depictor/RDDepictor.h>
#include <GraphMol/FileParsers/MolSupplier.h>
#include <GraphMol/MolDraw2D/MolDraw2DSVG.h>
#include <GraphMol/ROMol.h>

#include <cmath>
#include <exception>
#include <memory>
#include <sstream>
#include <string>

namespace {

constexpr int cDrawingWidth = 1200;
constexpr int cDrawingHeight = 900;
constexpr int cMargin = 8;
constexpr double cSamePointTolerance = 1e-6;
constexpr QPoint cNoDragStart(-1, -1);

// A record without usable coordinates (none, every atom on one x,y point as some writers emit,
// or a position that is not a finite number, as failed 3D exports write) needs a fresh 2D
// layout; a lone atom's finite position is as good as any.
bool needsNewCoordinates(const RDKit::ROMol& aMolecule)
{
    if (aMolecule.getNumConformers() == 0 || aMolecule.getNumAtoms() == 0)
        return true;
    const RDKit::Conformer& conformer = aMolecule.getConformer(-1);
    const RDGeom::Point3D& first = conformer.getAtomPos(0);
    bool onePoint = aMolecule.getNumAtoms() > 1;
    for (unsigned int i = 0; i < aMolecule.getNumAtoms(); ++i) {
        const RDGeom::Point3D& position = conformer.getAtomPos(i);
        if (!std::isfinite(position.x) || !std::isfinite(position.y))
            return true;
        onePoint = onePoint && std::fabs(position.x - first.x) <= cSamePointTolerance
            && std::fabs(position.y - first.y) <= cSamePointTolerance;
    }
    return onePoint;
}

void applyTheme(RDKit::MolDraw2DSVG& aDrawer, bool aDark)
{
    RDKit::MolDrawOptions& options = aDrawer.drawOptions();
    if (!aDark) {
        aDrawer.setColour(RDKit::DrawColour(0.0, 0.0, 0.0, 1.0));
        RDKit::assignDefaultPalette(options.atomColourPalette);
        return;
    }
    aDrawer.setColour(RDKit::DrawColour(1.0, 1.0, 1.0, 1.0));
    RDKit::assignDarkModePalette(options.atomColourPalette);
    // The dark palette's nitrogen blue is hard to read on a dark background.
    options.atomColourPalette[7] = RDKit::DrawColour(0.6, 0.6, 1.0, 1.0);
}

} // namespace

WSDFMoleculeView::WSDFMoleculeView(QWidget* parent)
    : QWidget(parent)
    , dragStartPosition(cNoDragStart)
{
    setAutoFillBackground(true);
}

WSDFMoleculeView::~WSDFMoleculeView() = default;

QSize WSDFMoleculeView::sizeHint() const
{
    return QSize(400, 300);
}

void WSDFMoleculeView::rebuildDrawing()
{
    svg.clear();
    message.clear();
    try {
        std::istringstream stream(sdfData.toStdString(), std::ios_base::in);
        RDKit::ForwardSDMolSupplier supplier(&stream, false, true, true, false);
        const std::unique_ptr<RDKit::ROMol> molecule(supplier.next());
        if (!molecule) {
            message = tr("RDKit could not read this molecule.");
            update();
            return;
        }
        if (needsNewCoordinates(*molecule))
            RDDepict::compute2DCoords(*molecule);

        RDKit::MolDraw2DSVG drawer(cDrawingWidth, cDrawingHeight, -1, -1, false);
        drawer.drawOptions().bondLineWidth = 4.0;
        // No background rectangle: the view's own window colour shows through.
        drawer.drawOptions().clearBackground = false;
        const bool dark = palette().color(QPalette::Base).lightness() <= 127;
        applyTheme(drawer, dark);
        drawer.drawMolecule(*molecule);
        drawer.finishDrawing();
        svg = QByteArray::fromStdString(drawer.getDrawingText());
        if (dark) {
            // Some strokes are written in black whatever the drawing colour is.
            svg.replace("stroke=\"#000000\"", "stroke=\"#FFFFFF\"");
            svg.replace("stroke:#000000;", "stroke:#FFFFFF;");
        }
    } catch (const std::exception& error) {
        message = tr("Cannot display this molecule: %1").arg(QString::fromUtf8(error.what()));
    } catch (...) {
        message = tr("Cannot display this molecule.");
    }
    update();
}

void WSDFMoleculeView::mousePressEvent(QMouseEvent* event)
{
    const bool arms = event->button() == Qt::LeftButton && !sdfData.isEmpty();
    dragStartPosition = arms ? event->position().toPoint() : cNoDragStart;
    QWidget::mousePressEvent(event);
}

void WSDFMoleculeView::mouseMoveEvent(QMouseEvent* event)
{
    const bool starts = event->buttons().testFlag(Qt::LeftButton) && !sdfData.isEmpty()
        && dragStartPosition.x() >= 0
        && (event->position().toPoint() - dragStartPosition).manhattanLength()
            >= QApplication::startDragDistance();
    if (!starts) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    auto* mimeData = new QMimeData;
    mimeData->setData(QString::fromUtf8(Mime::cSdfMolecule), sdfData);
    auto* drag = new QDrag(this);
    drag->setMimeData(mimeData);
    dragStartPosition = cNoDragStart;
    drag->exec(Qt::CopyAction);
}

void WSDFMoleculeView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect inner = rect().adjusted(cMargin, cMargin, -cMargin, -cMargin);
    if (svg.isEmpty()) {
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(inner, Qt::AlignCenter | Qt::TextWordWrap, message);
        return;
    }
    QSvgRenderer renderer(svg);
    if (!renderer.isValid() || inner.width() <= 0 || inner.height() <= 0)
        return;
    const QSize size = renderer.defaultSize().scaled(inner.size(), Qt::KeepAspectRatio);
    const QPoint topLeft = inner.center() - QPoint(size.width() / 2, size.height() / 2);
    renderer.render(&painter, QRectF(QRect(topLeft, size)));
}

void WSDFMoleculeView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !sdfData.isEmpty())
        rebuildDrawing();
}
