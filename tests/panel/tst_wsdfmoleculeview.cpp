/*
 * Tests WSDFMoleculeView, which turns the SDF bytes in its sdfData field into an SVG drawing or a
 * message when rebuildDrawing is called, paints that into itself, and starts a copy drag of the
 * raw record. The helpers in the anonymous namespace build V2000 and V3000 records, measure bond
 * lengths from the SVG's path data, and render the widget with grab() so painted pixels can be
 * told apart from a white window colour. Each slot sets the view's fields directly, calls
 * rebuildDrawing, and then checks svg, message, the rendered pixels or the QDrag children the view
 * creates. Mouse input is described as MouseStep values and replayed with sendEvent, so drags can
 * be counted without a real pointer.
 */
#include "wmolvanewidget.h"

#include <QApplication>
#include <QDrag>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLineF>
#include <QMimeData>
#include <QMouseEvent>
#include <QPalette>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest>

#include <cmath>

namespace {

// One atom line of a V2000 record; symbol is written left-aligned in three columns.
struct Atom
{
    const char* symbol;
    double x;
    double y;
    double z;
};

// One V2000 record: the atoms, single bonds between consecutive atoms, and any extra property
// lines placed before "M  END".
QByteArray chainRecord(const QList<Atom>& aAtoms, const QByteArray& aPropertyLines = {},
                       const QByteArray& aLineEnding = "\n")
{
    // Every line gets the chosen ending, so the drag test can build a record with CRLF endings.
    const auto line = [&](const QByteArray& aText) { return aText + aLineEnding; };
    // The three header lines: title, program line and an empty comment line.
    QByteArray record = line("chain") + line("  molvane-tests") + line("");
    // The counts line gives atoms and bonds in three columns each, with one bond fewer than atoms
    // and never below zero. For three atoms it starts "  3  2  0", the text that badInput_data
    // replaces.
    record += line(QStringLiteral("%1%2  0  0  0  0  0  0  0  0999 V2000")
                       .arg(aAtoms.size(), 3)
                       .arg(qMax(0, int(aAtoms.size()) - 1), 3)
                       .toLatin1());
    // Each coordinate is ten columns wide with four decimals, so 1.3 becomes "    1.3000", which
    // the "words for coordinates" row replaces.
    for (const Atom& atom : aAtoms)
        record += line(QStringLiteral("%1%2%3 %4 0  0  0  0  0  0  0  0  0  0  0  0")
                           .arg(atom.x, 10, 'f', 4)
                           .arg(atom.y, 10, 'f', 4)
                           .arg(atom.z, 10, 'f', 4)
                           .arg(QLatin1String(atom.symbol), -3)
                           .toLatin1());
    // Bond lines use 1-based atom numbers and bond type 1. For three atoms they are "  1  2  1  0"
    // and "  2  3  1  0".
    for (int i = 1; i < aAtoms.size(); ++i)
        record += line(QStringLiteral("%1%2  1  0").arg(i, 3).arg(i + 1, 3).toLatin1());
    // Property lines go after the bond block and before "M  END", where V2000 expects them.
    record += aPropertyLines;
    return record + line("M  END") + line("$$$$");
}

// A carbon chain in V3000, whose coordinates ("x y z") may be written with any number of
// decimals, or as inf and nan.
QByteArray v3000Chain(const QList<QByteArray>& aPositions)
{
    // The header counts are zero because a V3000 record gives its counts in the "M  V30 COUNTS"
    // line instead.
    QByteArray record = "v3000\n  molvane-tests\n\n  0  0  0  0  0  0  0  0  0  0999 V3000\n"
                        "M  V30 BEGIN CTAB\nM  V30 COUNTS "
        + QByteArray::number(aPositions.size()) + " " + QByteArray::number(aPositions.size() - 1)
        + " 0 0 0\nM  V30 BEGIN ATOM\n";
    for (int i = 0; i < aPositions.size(); ++i)
        record += "M  V30 " + QByteArray::number(i + 1) + " C " + aPositions[i] + " 0\n";
    record += "M  V30 END ATOM\n";
    // A single atom gets no bond block at all.
    if (aPositions.size() > 1) {
        record += "M  V30 BEGIN BOND\n";
        for (int i = 1; i < aPositions.size(); ++i)
            record += "M  V30 " + QByteArray::number(i) + " 1 " + QByteArray::number(i) + " "
                + QByteArray::number(i + 1) + "\n";
        record += "M  V30 END BOND\n";
    }
    return record + "M  V30 END CTAB\nM  END\n$$$$\n";
}

// A repeating unit -N-C- in brackets: the brackets are drawn in RDKit's symbol colour, black
// whatever the drawing colour, so a dark drawing of it shows whether black strokes were turned.
QByteArray bracketedAmineRecord()
{
    // The S-group lines make atoms 2 and 3 one repeat unit labelled n, with its bracket segments
    // drawn at x = -0.75 and x = 2.25, halfway between the atoms on either side.
    return chainRecord({{"*", -1.5, 0, 0}, {"C", 0, 0, 0}, {"N", 1.5, 0, 0}, {"*", 3, 0, 0}},
                       "M  STY  1   1 SRU\n"
                       "M  SAL   1  2   2   3\n"
                       "M  SBL   1  2   1   3\n"
                       "M  SMT   1 n\n"
                       "M  SDI   1  4   -0.7500   -0.7500   -0.7500    0.7500\n"
                       "M  SDI   1  4    2.2500    0.7500    2.2500   -0.7500\n");
}

// The drawn length of each bond, summed over the pieces RDKit draws it in.
QList<double> drawnBondLengths(const QByteArray& aSvg)
{
    // The pattern matches only straight path pieces written with single-quoted attributes. A bond
    // drawn in two colours, such as C to O, comes out as two pieces whose lengths are summed.
    static const QRegularExpression bondPath(
        QStringLiteral("class='bond-(\\d+) [^']*' d='M ([-\\d.]+),([-\\d.]+) L ([-\\d.]+),([-\\d.]+)'"));
    QList<double> lengths;
    auto matches = bondPath.globalMatch(QString::fromLatin1(aSvg));
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const int bond = match.captured(1).toInt();
        const QLineF piece(match.captured(2).toDouble(), match.captured(3).toDouble(),
                           match.captured(4).toDouble(), match.captured(5).toDouble());
        // The list grows to the highest bond index seen. Bonds with no matched piece keep length
        // 0; for example, a first match for bond-1 gives two entries with lengths[0] still 0.
        if (lengths.size() <= bond)
            lengths.resize(bond + 1);
        lengths[bond] += piece.length();
    }
    return lengths;
}

// Only Base is set; the theme rows show that Base's lightness chooses between light and dark
// drawing colours.
QPalette paletteWithBase(const QColor& aBase)
{
    QPalette palette;
    palette.setColor(QPalette::Base, aBase);
    return palette;
}

const QColor cBackground(Qt::white);
const QColor cCanvasRed(Qt::red);

// An SVG of the drawer's canvas size painted red all over, so the painted red area is the
// rectangle the view renders into.
const QByteArray cRedCanvas = "<svg xmlns='http://www.w3.org/2000/svg' width='1200' height='900' "
                              "viewBox='0 0 1200 900'><rect x='0' y='0' width='1200' height='900' "
                              "fill='#FF0000'/></svg>";

// Window is set to white so unpainted pixels equal cBackground, and Text to blue so message pixels
// can be picked out. grab() renders the widget without showing it, and RGB32 makes every pixel
// opaque for comparison.
QImage paintedImage(WSDFMoleculeView& aView, const QSize& aSize)
{
    QPalette palette = aView.palette();
    palette.setColor(QPalette::Window, cBackground);
    palette.setColor(QPalette::Text, Qt::blue);
    aView.setPalette(palette);
    aView.resize(aSize);
    return aView.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The bounding rectangle of the pixels for which aTest holds; null when there are none.
template <typename Test>
QRect boundingRect(const QImage& aImage, Test aTest)
{
    // Uniting a null QRect with a pixel gives that pixel, so the bounds start null and grow only
    // for matching pixels.
    QRect bounds;
    for (int y = 0; y < aImage.height(); ++y)
        for (int x = 0; x < aImage.width(); ++x)
            if (aTest(aImage.pixelColor(x, y)))
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// Counts every pixel that differs from the background, antialiased edges included.
int paintedPixels(const QImage& aImage)
{
    int count = 0;
    for (int y = 0; y < aImage.height(); ++y)
        for (int x = 0; x < aImage.width(); ++x)
            count += aImage.pixelColor(x, y) != cBackground;
    return count;
}

// button is the one that caused the event (NoButton for a move), and buttons is the set held once
// the event has happened.
struct MouseStep
{
    QEvent::Type type;
    Qt::MouseButton button;
    Qt::MouseButtons buttons;
    QPoint position;
};

// The same local point is mapped to global coordinates so both positions in the event agree.
QMouseEvent mouseEvent(const WSDFMoleculeView& aView, const MouseStep& aStep)
{
    return QMouseEvent(aStep.type, QPointF(aStep.position), aView.mapToGlobal(QPointF(aStep.position)),
                       aStep.button, aStep.buttons, Qt::NoModifier);
}

// aAlsoHeld lets one button be pressed while another is already down, as in the row where a right
// press follows a left press.
MouseStep press(Qt::MouseButton aButton, QPoint aPosition, Qt::MouseButtons aAlsoHeld = {})
{
    return {QEvent::MouseButtonPress, aButton, aAlsoHeld | aButton, aPosition};
}

MouseStep move(Qt::MouseButtons aHeld, QPoint aPosition)
{
    return {QEvent::MouseMove, Qt::NoButton, aHeld, aPosition};
}

// The message the tests expect whenever the record cannot be parsed as a molecule.
const QString cUnreadable = QStringLiteral("RDKit could not read this molecule.");

} // namespace

// QTest runs each private slot; each *_data slot supplies the rows that its matching test reads
// with QFETCH.
class TestWSDFMoleculeView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initialState();
    void rebuildDrawingSwitchesBetweenDrawingAndMessage();
    void coordinates_data();
    void coordinates();
    void loneAtom_data();
    void loneAtom();
    void recordWithoutAtomsIsAnEmptyDrawing();
    void unreadableRecordStaysDraggable();
    void theme_data();
    void theme();
    void paletteChangeRedraws();
    void paletteChangeWithoutRecordKeepsDisplay();
    void paintTarget_data();
    void paintTarget();
    void messageIsPaintedInTextColour();
    void unloadableSvgPaintsOnlyBackground();
    void realMoleculeIsDrawn();
    void drag_data();
    void drag();
    void badInput_data();
    void badInput();
};

// dragStartPosition (-1, -1) is the value the drag test expects when no drag is armed.
void TestWSDFMoleculeView::initialState()
{
    QWidget parent;
    WSDFMoleculeView view(&parent);
    QCOMPARE(view.parentWidget(), &parent);
    QVERIFY(view.sdfData.isEmpty());
    QVERIFY(view.svg.isEmpty());
    QVERIFY(view.message.isEmpty());
    QCOMPARE(view.dragStartPosition, QPoint(-1, -1));
    QCOMPARE(view.sizeHint(), QSize(400, 300));
    QVERIFY(view.autoFillBackground());
    // Its texts belong to QWidget's translation context.
    QCOMPARE(view.metaObject(), &QWidget::staticMetaObject);
}

void TestWSDFMoleculeView::rebuildDrawingSwitchesBetweenDrawingAndMessage()
{
    WSDFMoleculeView view(nullptr);
    // A three-atom chain that parses and draws, so svg is filled and message stays empty.
    view.sdfData = chainRecord({{"C", 0, 0, 0}, {"C", 1.3, 0.75, 0}, {"O", 2.6, 0, 0}});
    view.rebuildDrawing();
    QVERIFY(view.svg.startsWith("<?xml"));
    // The drawing is 1200 by 900 pixels, the same size as cRedCanvas.
    QVERIFY(view.svg.contains("width='1200px' height='900px'"));
    QVERIFY(view.message.isEmpty());

    // Each rebuild replaces both fields: an unreadable record empties svg and sets the message,
    // and the good record after it clears the message again.
    view.sdfData = "not a molecule\n$$$$\n";
    view.rebuildDrawing();
    QVERIFY(view.svg.isEmpty());
    QCOMPARE(view.message, cUnreadable);

    view.sdfData = chainRecord({{"C", 0, 0, 0}, {"O", 1.3, 0.75, 0}});
    view.rebuildDrawing();
    QVERIFY(!view.svg.isEmpty());
    QVERIFY(view.message.isEmpty());
}

void TestWSDFMoleculeView::coordinates_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<double>("expectedRatio");

    // expectedRatio is the second bond's drawn length divided by the first's. When the coordinates
    // cannot serve as a layout, new coordinates are computed with equal bond lengths, giving 1; a
    // usable layout such as (0,0), (1,0), (1,3) keeps bonds of 1 and 3, giving 3.
    QTest::addRow("all atoms at one point are laid out anew")
        << chainRecord({{"C", 0, 0, 0}, {"C", 0, 0, 0}, {"C", 0, 0, 0}}) << 1.0;
    QTest::addRow("one x-y point, different z, is laid out anew")
        << chainRecord({{"C", 2, 1, 0}, {"C", 2, 1, 1.5}, {"C", 2, 1, 3}}) << 1.0;
    // The offsets of 5e-7 are below the 1e-6 named in the row, so the atoms count as lying on one
    // point.
    QTest::addRow("offsets within 1e-6 are laid out anew")
        << v3000Chain({"0 0 0", "0.0000005 0 0", "0.0000005 -0.0000005 0"}) << 1.0;
    QTest::addRow("an infinite coordinate is laid out anew") << v3000Chain({"0 0 0", "inf 0 0", "1 3 0"}) << 1.0;
    QTest::addRow("a coordinate that is no number is laid out anew")
        << v3000Chain({"0 0 0", "1 nan 0", "1 3 0"}) << 1.0;
    QTest::addRow("real 2D layout is kept")
        << chainRecord({{"C", 0, 0, 0}, {"C", 1, 0, 0}, {"C", 1, 3, 0}}) << 3.0;
    // Bonds of 1e-4 and 3e-4 keep their ratio of 3, so the drawing is scaled up from tiny
    // coordinates rather than laid out anew.
    QTest::addRow("offsets of 1e-4 are kept")
        << chainRecord({{"C", 0, 0, 0}, {"C", 0.0001, 0, 0}, {"C", 0.0001, 0.0003, 0}}) << 3.0;
    // z is ignored. The 3D bond lengths would be about 5.10 and 7.62, but the x-y projection gives
    // 1 and 3.
    QTest::addRow("3D is kept as its x-y projection")
        << chainRecord({{"C", 0, 0, 0}, {"C", 1, 0, 5}, {"C", 1, 3, -2}}) << 3.0;
}

void TestWSDFMoleculeView::coordinates()
{
    QFETCH(QByteArray, record);
    QFETCH(double, expectedRatio);

    WSDFMoleculeView view(nullptr);
    view.sdfData = record;
    view.rebuildDrawing();
    QVERIFY2(view.message.isEmpty(), qPrintable(view.message));

    const QList<double> lengths = drawnBondLengths(view.svg);
    // Two bonds give two entries, and a first bond over 10 pixels shows the chain was not drawn
    // collapsed to a point, where the ratio would mean nothing.
    QCOMPARE(lengths.size(), 2);
    QVERIFY(lengths[0] > 10.0);
    // A 5% tolerance absorbs the rounding of the drawn coordinates.
    QVERIFY2(std::abs(lengths[1] / lengths[0] - expectedRatio) < 0.05,
             qPrintable(QStringLiteral("drawn bond lengths %1 and %2").arg(lengths[0]).arg(lengths[1])));
}

void TestWSDFMoleculeView::loneAtom_data()
{
    QTest::addColumn<QByteArray>("record");

    QTest::addRow("at its own coordinates") << chainRecord({{"C", 3, 4, 5}});
    QTest::addRow("at a position that is no number") << v3000Chain({"nan nan 0"});
}

// A lone atom is drawn in the middle wherever it lies, so only that it is drawn, from finite
// coordinates and without a layout failure, can be seen.
void TestWSDFMoleculeView::loneAtom()
{
    QFETCH(QByteArray, record);

    WSDFMoleculeView view(nullptr);
    view.sdfData = record;
    view.rebuildDrawing();
    QVERIFY2(view.message.isEmpty(), qPrintable(view.message));
    // A lone atom has no bond pieces but must have its atom path, and no "nan" may reach the SVG's
    // coordinates.
    QVERIFY(drawnBondLengths(view.svg).isEmpty());
    QVERIFY(view.svg.contains("<path class='atom-0' d='M "));
    QVERIFY(!view.svg.contains("nan"));
}

// An atomless record is a valid, empty molecule: laid out and drawn as nothing, not an error.
void TestWSDFMoleculeView::recordWithoutAtomsIsAnEmptyDrawing()
{
    WSDFMoleculeView view(nullptr);
    // An empty atom list gives counts of "  0  0" and no atom or bond lines.
    view.sdfData = chainRecord({});
    view.rebuildDrawing();
    QVERIFY2(view.message.isEmpty(), qPrintable(view.message));
    QVERIFY(view.svg.contains("</svg>"));
    // Valid SVG with no path elements, meaning nothing was drawn.
    QVERIFY(!view.svg.contains("<path"));
}

void TestWSDFMoleculeView::unreadableRecordStaysDraggable()
{
    // The counts line holds letters instead of numbers, so the record cannot be parsed.
    const QByteArray record = "garbage title\nnothing\n\n  x  y  z\n$$$$\n";
    WSDFMoleculeView view(nullptr);
    view.resize(400, 300);
    view.sdfData = record;
    view.rebuildDrawing();
    QCOMPARE(view.message, cUnreadable);
    QVERIFY(view.svg.isEmpty());

    // A left press and a move of 100 pixels, well beyond the start drag distance: the drag must
    // start even though only the message is shown.
    QMouseEvent pressEvent = mouseEvent(view, press(Qt::LeftButton, {50, 50}));
    QApplication::sendEvent(&view, &pressEvent);
    QMouseEvent moveEvent = mouseEvent(view, move(Qt::LeftButton, {150, 50}));
    QApplication::sendEvent(&view, &moveEvent);
    const QList<QDrag*> drags = view.findChildren<QDrag*>();
    QCOMPARE(drags.size(), 1);
    QCOMPARE(drags.first()->mimeData()->data(QString::fromUtf8(Mime::cSdfMolecule)), record);
    // Drags scheduled for deletion are destroyed here, before the view goes out of scope.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestWSDFMoleculeView::theme_data()
{
    QTest::addColumn<QColor>("base");
    QTest::addColumn<bool>("dark");

    // A grey's HSL lightness equals its channel value, so 128 against 127 tests the boundary. The
    // saturated blue has lightness 128 but a low luminance, and still counts as light.
    QTest::addRow("lightness 255 is light") << QColor(255, 255, 255) << false;
    QTest::addRow("lightness 128 is light") << QColor(128, 128, 128) << false;
    QTest::addRow("lightness 127 is dark") << QColor(127, 127, 127) << true;
    QTest::addRow("lightness 0 is dark") << QColor(0, 0, 0) << true;
    QTest::addRow("a saturated colour of lightness 128 is light") << QColor::fromHsl(240, 255, 128) << false;
}

void TestWSDFMoleculeView::theme()
{
    QFETCH(QColor, base);
    QFETCH(bool, dark);

    WSDFMoleculeView view(nullptr);
    view.setPalette(paletteWithBase(base));
    view.sdfData = bracketedAmineRecord();
    view.rebuildDrawing();
    QVERIFY2(view.message.isEmpty(), qPrintable(view.message));

    // On a dark base no black strokes remain, white strokes appear, and nitrogen's #0000FF is
    // replaced by #9999FF. On a light base the standard colours stay and no white appears
    // anywhere.
    if (dark) {
        QVERIFY(!view.svg.contains("stroke=\"#000000\""));
        QVERIFY(!view.svg.contains("stroke:#000000;"));
        QVERIFY(view.svg.contains("stroke:#FFFFFF;"));
        QVERIFY(view.svg.contains("#9999FF"));
        QVERIFY(!view.svg.contains("#0000FF"));
    } else {
        QVERIFY(view.svg.contains("stroke:#000000;"));
        QVERIFY(view.svg.contains("#0000FF"));
        QVERIFY(!view.svg.contains("#9999FF"));
        QVERIFY(!view.svg.contains("#FFFFFF"));
    }
}

// The palette comes down from the parent, as it does from the dock in the host.
void TestWSDFMoleculeView::paletteChangeRedraws()
{
    // The palette is set on the parent and reaches the view by propagation. The checks right after
    // each setPalette show that the drawing is rebuilt as soon as the palette changes, with no
    // call to rebuildDrawing.
    QWidget window;
    window.setPalette(paletteWithBase(Qt::white));
    WSDFMoleculeView view(&window);
    view.sdfData = bracketedAmineRecord();
    view.rebuildDrawing();
    QVERIFY(view.svg.contains("#0000FF"));

    window.setPalette(paletteWithBase(QColor(30, 30, 30)));
    QVERIFY(view.svg.contains("#9999FF"));
    QVERIFY(!view.svg.contains("stroke:#000000;"));

    // Switching back restores black strokes and standard blue, so the dark conversion is redone
    // from the record each time.
    window.setPalette(paletteWithBase(Qt::white));
    QVERIFY(view.svg.contains("#0000FF"));
    QVERIFY(view.svg.contains("stroke:#000000;"));
}

void TestWSDFMoleculeView::paletteChangeWithoutRecordKeepsDisplay()
{
    // With sdfData empty, a palette change must leave the existing svg and message exactly as they
    // were.
    WSDFMoleculeView view(nullptr);
    view.svg = cRedCanvas;
    view.message = QStringLiteral("kept");
    view.setPalette(paletteWithBase(Qt::black));
    QCOMPARE(view.svg, cRedCanvas);
    QCOMPARE(view.message, QStringLiteral("kept"));
}

void TestWSDFMoleculeView::paintTarget_data()
{
    QTest::addColumn<QSize>("viewSize");
    QTest::addColumn<QRect>("target");

    // The inner rectangle's centre is QRect::center(), which rounds towards the top left.
    QTest::addRow("wide view fills the height, centred across") << QSize(1000, 316) << QRect(299, 7, 400, 300);
    // The expected rectangles follow an inner area 16 pixels smaller than the view each way, with
    // the 4:3 canvas scaled to fit it. For 316 by 1000 the inner width of 300 gives a height of
    // 225.
    QTest::addRow("tall view fills the width, centred down") << QSize(316, 1000) << QRect(7, 387, 300, 225);
    QTest::addRow("same aspect fills the margins") << QSize(616, 466) << QRect(7, 7, 600, 450);
    QTest::addRow("17 pixels square leaves one inner pixel") << QSize(17, 17) << QRect(8, 8, 1, 1);
    // An inner width or height of zero paints nothing, so boundingRect finds no pixel and returns
    // a null rectangle.
    QTest::addRow("16 pixels wide draws nothing") << QSize(16, 300) << QRect();
    QTest::addRow("16 pixels high draws nothing") << QSize(300, 16) << QRect();
    QTest::addRow("8 pixels square draws nothing") << QSize(8, 8) << QRect();
}

void TestWSDFMoleculeView::paintTarget()
{
    QFETCH(QSize, viewSize);
    QFETCH(QRect, target);

    WSDFMoleculeView view(nullptr);
    view.svg = cRedCanvas;
    const QImage image = paintedImage(view, viewSize);
    // The first check puts every non-white pixel inside the target; the second shows the red
    // canvas fills exactly that rectangle.
    const QRect painted = boundingRect(image, [](const QColor& aColour) { return aColour != cBackground; });
    QCOMPARE(painted, target);
    // A null target skips the red check, since both rectangles would be null anyway.
    if (!target.isNull())
        QCOMPARE(boundingRect(image, [](const QColor& aColour) { return aColour == cCanvasRed; }), target);
}

void TestWSDFMoleculeView::messageIsPaintedInTextColour()
{
    WSDFMoleculeView view(nullptr);
    view.message = QStringLiteral("A message long enough to be wrapped onto more than one line");
    const QImage image = paintedImage(view, QSize(200, 300));
    const QRect painted = boundingRect(image, [](const QColor& aColour) { return aColour != cBackground; });
    QVERIFY(!painted.isNull());
    // The text stays inside an 8-pixel margin: 200 - 16 = 184 wide and 300 - 16 = 284 high.
    QVERIFY(QRect(8, 8, 184, 284).contains(painted));
    QVERIFY2(painted.height() > 2 * view.fontMetrics().height(), "the text is not wrapped");
    // Antialiased text still leaves some pixels close to the palette's pure blue Text colour.
    const QRect blue = boundingRect(image, [](const QColor& aColour) {
        return aColour.blue() > 200 && aColour.red() < 60 && aColour.green() < 60;
    });
    QVERIFY(!blue.isNull());

    // With neither svg nor message, the view paints only its background.
    view.message.clear();
    QCOMPARE(paintedPixels(paintedImage(view, QSize(200, 300))), 0);
}

void TestWSDFMoleculeView::unloadableSvgPaintsOnlyBackground()
{
    WSDFMoleculeView view(nullptr);
    // A truncated SVG cannot be loaded. Because svg is not empty, the message is not shown either,
    // so nothing but background appears.
    view.svg = "<svg xmlns='http://www.w3.org/2000/svg' width='1200' height='900'><rect";
    view.message = QStringLiteral("not shown while there is a drawing");
    QCOMPARE(paintedPixels(paintedImage(view, QSize(400, 300))), 0);
}

void TestWSDFMoleculeView::realMoleculeIsDrawn()
{
    // Reads the first record of an RDKit sample file and skips the test when the file is absent.
    QFile file(QStringLiteral("/usr/share/RDKit/Data/NCI/first_200.props.sdf"));
    if (!file.open(QIODevice::ReadOnly))
        QSKIP("Debian's rdkit-data is not installed (scripts/install-deps.sh installs it)");
    QByteArray record;
    // readLine keeps each "\n", so the loop stops right after the first "$$$$" line.
    while (!file.atEnd() && !record.endsWith("$$$$\n"))
        record += file.readLine();

    WSDFMoleculeView view(nullptr);
    view.sdfData = record;
    view.rebuildDrawing();
    QVERIFY2(view.message.isEmpty(), qPrintable(view.message));
    const QImage image = paintedImage(view, QSize(400, 300));
    const QRect painted = boundingRect(image, [](const QColor& aColour) { return aColour != cBackground; });
    // Here the drawing stays inside a 7-pixel margin: 400 - 14 = 386 and 300 - 14 = 286.
    QVERIFY(QRect(7, 7, 386, 286).contains(painted));
    // Bonds and the two oxygen labels: clearly more than a few stray pixels, in red as well.
    QVERIFY(paintedPixels(image) > 1000);
    // Red pixels show that the oxygen labels were drawn in their element colour.
    QVERIFY(!boundingRect(image, [](const QColor& aColour) {
                 return aColour.red() > 200 && aColour.green() < 80 && aColour.blue() < 80;
             }).isNull());
}

void TestWSDFMoleculeView::drag_data()
{
    // The threshold comes from the platform style, so the positions below are built from it rather
    // than fixed.
    const int distance = QApplication::startDragDistance();
    const QPoint start(100, 100);
    // Manhattan length reaches the distance while the straight line stays below it.
    const QPoint diagonal(distance / 2, distance - distance / 2);
    const QPoint far(3 * distance, 0);
    const Qt::MouseButtons left = Qt::LeftButton;

    QTest::addColumn<bool>("hasRecord");
    QTest::addColumn<QList<MouseStep>>("steps");
    QTest::addColumn<int>("expectedDrags");

    // With a distance of 10 the diagonal is (5, 5); one pixel less gives (5, 4), a Manhattan
    // length of 9, so no drag starts.
    QTest::addRow("left press and a move one short of the distance")
        << true << QList<MouseStep>{press(Qt::LeftButton, start), move(left, start + diagonal - QPoint(0, 1))} << 0;
    QTest::addRow("distance counted as |dx| + |dy|")
        << true << QList<MouseStep>{press(Qt::LeftButton, start), move(left, start + diagonal)} << 1;
    QTest::addRow("distance reached moving up and left")
        << true << QList<MouseStep>{press(Qt::LeftButton, start), move(left, start - diagonal)} << 1;
    // After one drag starts, further moves start no other drag, not even a return to the start
    // point.
    QTest::addRow("one drag per press")
        << true
        << QList<MouseStep>{press(Qt::LeftButton, start), move(left, start + far), move(left, start + 2 * far),
                            move(left, start)}
        << 1;
    QTest::addRow("a new press arms again")
        << true
        << QList<MouseStep>{press(Qt::LeftButton, start), move(left, start + far),
                            press(Qt::LeftButton, start), move(left, start + far)}
        << 2;
    QTest::addRow("right press never drags")
        << true << QList<MouseStep>{press(Qt::RightButton, start), move(Qt::RightButton, start + far)} << 0;
    // The right press comes while left is held; the later left-held move still starts no drag, so
    // the right press cleared the armed start.
    QTest::addRow("right press disarms a left press")
        << true
        << QList<MouseStep>{press(Qt::LeftButton, start), press(Qt::RightButton, start, Qt::LeftButton),
                            move(left, start + far)}
        << 0;
    // A move with only the right button held does not drag, even after a left press.
    QTest::addRow("move without the left button held")
        << true << QList<MouseStep>{press(Qt::LeftButton, start), move(Qt::RightButton, start + far)} << 0;
    QTest::addRow("move without a press")
        << true << QList<MouseStep>{move(left, start + far)} << 0;
    // Without a record, even a full left-button gesture starts no drag.
    QTest::addRow("view without a record")
        << false << QList<MouseStep>{press(Qt::LeftButton, start), move(left, start + far)} << 0;
}

void TestWSDFMoleculeView::drag()
{
    QFETCH(bool, hasRecord);
    QFETCH(QList<MouseStep>, steps);
    QFETCH(int, expectedDrags);

    // CRLF line endings and a Latin-1 byte in the title: the payload must be the file's own bytes.
    const QByteArray record = "Caf\xe9\r\n" + chainRecord({{"C", 0, 0, 0}, {"O", 1.3, 0.75, 0}}, {}, "\r\n").mid(7);
    WSDFMoleculeView view(nullptr);
    view.resize(400, 300);
    if (hasRecord) {
        view.sdfData = record;
        view.rebuildDrawing();
    }

    // Should the platform run a blocking drag loop, Escape ends it rather than the test.
    QTimer escape;
    // The timer is started before each event and stopped after it, so it fires only if sendEvent
    // blocks for five seconds.
    escape.setSingleShot(true);
    connect(&escape, &QTimer::timeout, &view, [&view] {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&view, &key);
    });

    QList<QDrag*> drags;
    for (const MouseStep& step : steps) {
        QMouseEvent event = mouseEvent(view, step);
        escape.start(5000);
        QApplication::sendEvent(&view, &event);
        escape.stop();
        // A finished drag is deleted later; until then it is a child of its source.
        for (QDrag* drag : view.findChildren<QDrag*>())
            if (!drags.contains(drag))
                drags << drag;
    }
    // Every drag must come from the view, offer copy only, and carry exactly the record's bytes in
    // a single format, with no text or URLs added.
    QCOMPARE(drags.size(), expectedDrags);
    for (const QDrag* drag : std::as_const(drags)) {
        QCOMPARE(drag->source(), &view);
        QCOMPARE(drag->supportedActions(), Qt::CopyAction);
        const QMimeData* mimeData = drag->mimeData();
        QCOMPARE(mimeData->formats(), QStringList{QStringLiteral("application/vnd.quorvel.ozmira.sdfmolecule")});
        QCOMPARE(mimeData->data(QString::fromUtf8(Mime::cSdfMolecule)), record);
        QVERIFY(!mimeData->hasText());
        QVERIFY(!mimeData->hasUrls());
    }
    // Once a drag has started, the view is back in its unarmed state.
    if (expectedDrags > 0)
        QCOMPARE(view.dragStartPosition, QPoint(-1, -1));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestWSDFMoleculeView::badInput_data()
{
    QTest::addColumn<QByteArray>("record");

    const QByteArray good = chainRecord({{"C", 0, 0, 0}, {"C", 1.3, 0.75, 0}, {"O", 2.6, 0, 0}});
    // 4096 random bytes from a fixed seed, so the garbage row is the same on every run.
    QByteArray garbage(4096, '\0');
    QRandomGenerator generator(20240611);
    for (char& byte : garbage)
        byte = char(generator.bounded(256));

    QTest::addRow("empty") << QByteArray();
    QTest::addRow("only the record end") << QByteArray("$$$$\n");
    QTest::addRow("blank lines") << QByteArray("\n\n\n\n\n");
    QTest::addRow("binary garbage") << garbage;
    QTest::addRow("NUL bytes") << QByteArray(300, '\0');
    // Ends the record just before the oxygen's atom line.
    QTest::addRow("cut off in the atom block") << good.left(good.indexOf(" O "));
    // Ends the record ten bytes before "V2000", inside the counts line.
    QTest::addRow("cut off in the counts line") << good.left(good.indexOf("V2000") - 10);
    // The counts claim nine atoms while only three atom lines follow.
    QTest::addRow("more atoms counted than given")
        << QByteArray(good).replace("  3  2  0", "  9  2  0");
    // A count too wide for its three columns shifts every later field of the counts line.
    QTest::addRow("huge counts") << QByteArray(good).replace("  3  2  0", "999999  0");
    // The second bond refers to atom 7, which does not exist.
    QTest::addRow("bond to a missing atom") << QByteArray(good).replace("  2  3  1  0", "  2  7  1  0");
    QTest::addRow("words for a bond") << QByteArray(good).replace("  2  3  1  0", "  a  b  c  d");
    QTest::addRow("words for coordinates") << QByteArray(good).replace("    1.3000", "     north");
    // Both bond lines end in "  1  0", so both single bonds become triple bonds, valences no
    // element allows here.
    QTest::addRow("oxygen with two triple bonds") << QByteArray(good).replace("  1  0\n", "  3  0\n");
    // The padded oxygen symbol is replaced by a symbol that is no element.
    QTest::addRow("unknown element") << QByteArray(good).replace(" O  ", " Xx ");
    // The header announces V3000, but no CTAB block follows.
    QTest::addRow("V3000 without its block")
        << QByteArray("t\n\n\n  0  0  0  0  0  0  0  0  0  0999 V3000\nM  END\n$$$$\n");
}

void TestWSDFMoleculeView::badInput()
{
    QFETCH(QByteArray, record);
#ifdef __SANITIZE_ADDRESS__
    // Under AddressSanitizer only this one row is skipped; every other row still runs.
    if (qstrcmp(QTest::currentDataTag(), "bond to a missing atom") == 0)
        QSKIP("RDKit 2022.09 leaks the half-read molecule of such a record inside its parser");
#endif

    WSDFMoleculeView view(nullptr);
    view.sdfData = record;
    view.rebuildDrawing();
    // Every bad input leaves svg empty and sets one of three known messages: unreadable, cannot
    // display, or cannot display with a detail after the colon.
    QVERIFY(view.svg.isEmpty());
    const bool known = view.message == cUnreadable
        || view.message == QStringLiteral("Cannot display this molecule.")
        || view.message.startsWith(QStringLiteral("Cannot display this molecule: "));
    QVERIFY2(known, qPrintable(view.message));
}

// QTEST_MAIN creates the QApplication that widgets and grab() need. The moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestWSDFMoleculeView)
#include "tst_wsdfmoleculeview.moc"
