/*
 * Browses the molecules of the SDF files registered in TSDFIndex and draws one at a time.
 * WSDFMoleculeView turns one SDF record into an SVG with RDKit and can drag that record out as
 * mime data; WMolvaneWidget holds the search text, the molecule count, the current position and a
 * queue of indexing jobs. The constructor initializes the index, re-registers every source and
 * queues those that need indexing; only one TSDFIndex::indexSource run is active at a time on the
 * global thread pool, and indexingFinished starts the next queued job. Every change of sources,
 * search or job ends in refreshMoleculeCount, which calls refreshCurrentMolecule to read the
 * molecule, fill the display and save the position to QSettings. indexGeneration, jobRunning and
 * the per-run cancelFlag tie progress reports and cancellation to the run that is current.
 */
#include "wmolvanewidget.h"

#include "wsdfsourcesdialog.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QSplitter>
#include <QStandardItemModel>
#include <QSvgRenderer>
#include <QTableView>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <GraphMol/Conformer.h>
#include <GraphMol/Depictor/RDDepictor.h>
#include <GraphMol/FileParsers/MolSupplier.h>
#include <GraphMol/MolDraw2D/MolDraw2DSVG.h>
#include <GraphMol/ROMol.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <sstream>
#include <string>

namespace {

// The SVG is always drawn at this fixed size and only scaled when painted, so every drawing has a
// 4:3 aspect ratio.
constexpr int cDrawingWidth = 1200;
constexpr int cDrawingHeight = 900;
// Pixels kept free on each side of the view when painting the drawing or the message.
constexpr int cMargin = 8;
// Largest x or y difference at which two atom positions count as one point.
constexpr double cSamePointTolerance = 1e-6;
// Negative x marks that no drag is armed; mouseMoveEvent only starts a drag when x is at least 0.
constexpr QPoint cNoDragStart(-1, -1);

// A record without usable coordinates (none, every atom on one x,y point as some writers emit,
// or a position that is not a finite number, as failed 3D exports write) needs a fresh 2D
// layout; a lone atom's finite position is as good as any.
bool needsNewCoordinates(const RDKit::ROMol& aMolecule)
{
    // The early return also keeps getAtomPos(0) below from being called on a molecule without
    // atoms.
    if (aMolecule.getNumConformers() == 0 || aMolecule.getNumAtoms() == 0)
        return true;
    const RDKit::Conformer& conformer = aMolecule.getConformer(-1);
    const RDGeom::Point3D& first = conformer.getAtomPos(0);
    // A lone atom starts with onePoint false, so only a non-finite position can make it need new
    // coordinates.
    bool onePoint = aMolecule.getNumAtoms() > 1;
    for (unsigned int i = 0; i < aMolecule.getNumAtoms(); ++i) {
        const RDGeom::Point3D& position = conformer.getAtomPos(i);
        // The first atom with a non-finite x or y decides the answer at once, whatever the others
        // hold.
        if (!std::isfinite(position.x) || !std::isfinite(position.y))
            return true;
        // For example, atoms at (0,0), (0,0) and (1.5,0): the third atom breaks the match and the
        // function returns false.
        onePoint = onePoint && std::fabs(position.x - first.x) <= cSamePointTolerance
            && std::fabs(position.y - first.y) <= cSamePointTolerance;
    }
    return onePoint;
}

// Light theme: black drawing colour and the default palette. Dark theme: white drawing colour and
// the dark palette with a lighter nitrogen colour.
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

// dragStartPosition starts unarmed; the filled background shows the palette colour behind the SVG,
// which draws no background of its own.
WSDFMoleculeView::WSDFMoleculeView(QWidget* parent)
    : QWidget(parent)
    , dragStartPosition(cNoDragStart)
{
    setAutoFillBackground(true);
}

WSDFMoleculeView::~WSDFMoleculeView() = default;

QSize WSDFMoleculeView::sizeHint() const
{
    // The same 4:3 proportion as the drawing.
    return QSize(400, 300);
}

// Both outputs are cleared first, so a failed parse or drawing leaves only a message, which
// paintEvent shows in place of the SVG.
void WSDFMoleculeView::rebuildDrawing()
{
    svg.clear();
    message.clear();
    try {
        std::istringstream stream(sdfData.toStdString(), std::ios_base::in);
        // The arguments keep the stream owned by this function (it lives on the stack), sanitize
        // the molecule, remove hydrogens and parse without strict checking.
        RDKit::ForwardSDMolSupplier supplier(&stream, false, true, true, false);
        // Only the first record of sdfData is read; the unique_ptr frees the molecule on every
        // exit path, including exceptions.
        const std::unique_ptr<RDKit::ROMol> molecule(supplier.next());
        if (!molecule) {
            message = tr("RDKit could not read this molecule.");
            update();
            return;
        }
        // Coordinates are only computed when the record's own are unusable, so a good layout from
        // the file is kept as drawn.
        if (needsNewCoordinates(*molecule))
            RDDepict::compute2DCoords(*molecule);

        RDKit::MolDraw2DSVG drawer(cDrawingWidth, cDrawingHeight, -1, -1, false);
        drawer.drawOptions().bondLineWidth = 4.0;
        // No background rectangle: the view's own window colour shows through.
        drawer.drawOptions().clearBackground = false;
        // Lightness runs from 0 to 255: a Base colour of lightness 30 selects the dark theme, one
        // of 255 the light theme, and 127 still counts as dark.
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
        // Any RDKit exception from parsing, layout or drawing ends up as this message, with the
        // exception text.
        message = tr("Cannot display this molecule: %1").arg(QString::fromUtf8(error.what()));
    } catch (...) {
        message = tr("Cannot display this molecule.");
    }
    // Every path that gets here repaints; the unreadable-record path has already repainted before
    // its return.
    update();
}

void WSDFMoleculeView::mousePressEvent(QMouseEvent* event)
{
    // Only a left press on a view that holds a record arms a drag; any other press disarms it.
    const bool arms = event->button() == Qt::LeftButton && !sdfData.isEmpty();
    dragStartPosition = arms ? event->position().toPoint() : cNoDragStart;
    QWidget::mousePressEvent(event);
}

void WSDFMoleculeView::mouseMoveEvent(QMouseEvent* event)
{
    // All four must hold. For example, a press at (100,100) and a move to (104,107) give a
    // Manhattan length of 11, which starts a drag if the platform's start distance is 11 or less.
    const bool starts = event->buttons().testFlag(Qt::LeftButton) && !sdfData.isEmpty()
        && dragStartPosition.x() >= 0
        && (event->position().toPoint() - dragStartPosition).manhattanLength()
            >= QApplication::startDragDistance();
    if (!starts) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // The QDrag takes ownership of the mime data, which carries the raw SDF record under the
    // panel's SDF molecule type.
    auto* mimeData = new QMimeData;
    mimeData->setData(QString::fromUtf8(Mime::cSdfMolecule), sdfData);
    auto* drag = new QDrag(this);
    drag->setMimeData(mimeData);
    // Disarmed before exec, so moves after the drag has ended need a new press before another drag
    // starts.
    dragStartPosition = cNoDragStart;
    // exec blocks until the drop is finished; only copying is offered, so the view keeps its
    // record.
    drag->exec(Qt::CopyAction);
}

void WSDFMoleculeView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect inner = rect().adjusted(cMargin, cMargin, -cMargin, -cMargin);
    // Without an SVG, the message is drawn instead: a parse error, an empty-state text or an empty
    // string.
    if (svg.isEmpty()) {
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(inner, Qt::AlignCenter | Qt::TextWordWrap, message);
        return;
    }
    QSvgRenderer renderer(svg);
    // An unreadable SVG or a view smaller than twice the margin paints only the background.
    if (!renderer.isValid() || inner.width() <= 0 || inner.height() <= 0)
        return;
    // For the 1200 by 900 drawing and an inner area of 384 by 184, the scaled size is 245 by 184,
    // centred horizontally in the inner area.
    const QSize size = renderer.defaultSize().scaled(inner.size(), Qt::KeepAspectRatio);
    const QPoint topLeft = inner.center() - QPoint(size.width() / 2, size.height() / 2);
    renderer.render(&painter, QRectF(QRect(topLeft, size)));
}

void WSDFMoleculeView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A palette change, such as a switch between light and dark mode, redraws the record so
    // applyTheme picks the matching colours; without a record there is nothing to redraw.
    if (event->type() == QEvent::PaletteChange && !sdfData.isEmpty())
        rebuildDrawing();
}

namespace {

// QSettings keys: the first four are written by saveCurrentMolecule, the search text by
// applySearchFilter, and all five are read by the constructor.
const QString cCurrentPositionKey = QStringLiteral("Molvane/CurrentPosition");
const QString cCurrentSourceIdKey = QStringLiteral("Molvane/CurrentSourceId");
const QString cCurrentSourceFilePathKey = QStringLiteral("Molvane/CurrentSourceFilePath");
const QString cCurrentMoleculeNumberKey = QStringLiteral("Molvane/CurrentMoleculeNumber");
const QString cSearchTextKey = QStringLiteral("Molvane/SearchText");

// The local SDF files among the dragged URLs, in URL order, duplicates included.
QStringList sdfFilePaths(const QMimeData* aMimeData)
{
    QStringList paths;
    if (!aMimeData || !aMimeData->hasUrls())
        return paths;
    for (const QUrl& url : aMimeData->urls()) {
        if (!url.isLocalFile())
            continue;
        const QFileInfo info(url.toLocalFile());
        // suffix() is the text after the last dot, compared without case: "a.SDF" passes,
        // "a.sdf.gz" does not.
        if (!info.isFile() || info.suffix().compare(QLatin1String("sdf"), Qt::CaseInsensitive) != 0)
            continue;
        // Absolute paths, so the same file given with different relative paths yields the same
        // text.
        paths.append(info.absoluteFilePath());
    }
    return paths;
}

// The button has no parent until a layout places it in the panel; its tool tip doubles as its
// accessible name.
QToolButton* navigationButton(const QString& aIcon, const QString& aText)
{
    auto* button = new QToolButton;
    button->setIcon(QIcon(aIcon));
    button->setToolTip(aText);
    button->setAccessibleName(aText);
    return button;
}

} // namespace

WMolvaneWidget::WMolvaneWidget(const QString& cacheDirectory, QWidget* parent)
    : QWidget(parent), cacheDirectory(cacheDirectory)
{
    setObjectName(QStringLiteral("Molvane"));
    setWindowTitle(tr("Molvane"));
    setAcceptDrops(true);

    {
        const QSettings settings;
        // A restore is only attempted when an earlier run saved a position; on a first start
        // restorePending stays false.
        restorePending = settings.contains(cCurrentPositionKey);
        savedPosition = settings.value(cCurrentPositionKey, QVariant(0)).toLongLong();
        savedSourceId = settings.value(cCurrentSourceIdKey, QVariant(0)).toLongLong();
        savedSourceFilePath = settings.value(cCurrentSourceFilePathKey).toString();
        savedMoleculeNumber = settings.value(cCurrentMoleculeNumberKey, QVariant(0)).toLongLong();
        searchText = settings.value(cSearchTextKey).toString();
    }

    sourcesSummaryLabel = new QLabel;
    sourcesSummaryLabel->setObjectName(QStringLiteral("Molvane.SourcesSummary"));

    manageSourcesButton = new QToolButton;
    manageSourcesButton->setObjectName(QStringLiteral("Molvane.ManageSourcesButton"));
    manageSourcesButton->setIcon(QIcon(QStringLiteral(":/images/setting.svg")));
    manageSourcesButton->setToolTip(tr("Manage SDF files"));
    manageSourcesButton->setAccessibleName(tr("Manage SDF files"));

    auto* topRow = new QHBoxLayout;
    topRow->addWidget(sourcesSummaryLabel, 1);
    topRow->addWidget(manageSourcesButton, 0);

    searchEdit = new QLineEdit;
    searchEdit->setObjectName(QStringLiteral("Molvane.SearchEdit"));
    searchEdit->setPlaceholderText(tr("Search by molecule title, tag, or value"));
    searchEdit->setClearButtonEnabled(true);
    // The search text is restored before textChanged is connected, so setting it does not start
    // the search timer.
    searchEdit->setText(searchText);

    searchTimer = new QTimer(this);
    searchTimer->setSingleShot(true);
    // Single shot and restarted on every keystroke, so the search runs 250 ms after the last
    // change.
    searchTimer->setInterval(250);

    titleLabel = new QLabel;
    titleLabel->setObjectName(QStringLiteral("Molvane.MoleculeTitle"));
    titleLabel->setAlignment(Qt::AlignCenter);
    // A long title wraps instead of widening the dock.
    titleLabel->setMinimumWidth(0);
    // Ignored horizontal size policy plus word wrap lets the label shrink with the dock instead of
    // setting its width.
    titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titleLabel->setWordWrap(true);
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

    // Created without a parent; adding it to drawingLayout below places it in drawingPane, which
    // then owns it.
    moleculeView = new WSDFMoleculeView(nullptr);
    moleculeView->setObjectName(QStringLiteral("Molvane.MoleculeView"));

    tagsModel = new QStandardItemModel(this);
    tagsModel->setHorizontalHeaderLabels({tr("Tag"), tr("Value")});

    tagsView = new QTableView;
    tagsView->setObjectName(QStringLiteral("Molvane.TagsView"));
    tagsView->setModel(tagsModel);
    tagsView->setWordWrap(false);
    tagsView->verticalHeader()->hide();

    placeButton = new QPushButton(QIcon(QStringLiteral(":/images/molecule.svg")), tr("Place on Canvas"));
    placeButton->setObjectName(QStringLiteral("Molvane.PlaceButton"));
    placeButton->setToolTip(tr("Place the current molecule on the Ozmira canvas"));

    auto* drawingPane = new QWidget(this);
    auto* drawingLayout = new QVBoxLayout(drawingPane);
    drawingLayout->setContentsMargins(0, 0, 0, 0);
    drawingLayout->addWidget(moleculeView, 1);
    drawingLayout->addWidget(placeButton, 0, Qt::AlignHCenter);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(drawingPane);
    splitter->addWidget(tagsView);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);

    firstButton = navigationButton(QStringLiteral(":/images/double_arrow_left.svg"), tr("First molecule"));
    previousButton = navigationButton(QStringLiteral(":/images/arrow_left.svg"), tr("Previous molecule"));

    positionSpin = new QSpinBox;
    positionSpin->setObjectName(QStringLiteral("Molvane.PositionSpin"));
    // Without arrow buttons, stepping goes through the navigation buttons; the box is for typing a
    // number.
    positionSpin->setButtonSymbols(QAbstractSpinBox::NoButtons);
    // A typed number is reported once editing finishes, not per keystroke.
    positionSpin->setKeyboardTracking(false);
    positionSpin->setToolTip(tr("Molecule number"));
    positionSpin->setAccessibleName(tr("Molecule number"));

    moleculeCountLabel = new QLabel;
    moleculeCountLabel->setObjectName(QStringLiteral("Molvane.MoleculeCountLabel"));
    moleculeCountLabel->setAlignment(Qt::AlignCenter);

    nextButton = navigationButton(QStringLiteral(":/images/arrow_right.svg"), tr("Next molecule"));
    lastButton = navigationButton(QStringLiteral(":/images/double_arrow_right.svg"), tr("Last molecule"));

    auto* moleculeLabel = new QLabel(tr("Molecule"));

    auto* navigationRow = new QHBoxLayout;
    navigationRow->addStretch(0);
    navigationRow->addWidget(firstButton);
    navigationRow->addWidget(previousButton);
    navigationRow->addWidget(moleculeLabel);
    navigationRow->addWidget(positionSpin);
    navigationRow->addWidget(moleculeCountLabel);
    navigationRow->addWidget(nextButton);
    navigationRow->addWidget(lastButton);
    navigationRow->addStretch(0);

    statusLabel = new QLabel(tr("Add SDF files to browse their molecules."));
    statusLabel->setObjectName(QStringLiteral("Molvane.StatusLabel"));
    statusLabel->setAlignment(Qt::AlignCenter);
    statusLabel->setWordWrap(true);

    // The watcher is reused for every run; its finished signal drives indexingFinished.
    indexWatcher = new QFutureWatcher<TSDFIndexResult>(this);

    auto* mainLayout = new QVBoxLayout(this);
    mainLayout->addLayout(topRow, 0);
    mainLayout->addWidget(searchEdit, 0);
    mainLayout->addLayout(navigationRow, 0);
    mainLayout->addWidget(titleLabel, 0);
    mainLayout->addWidget(statusLabel, 0);
    mainLayout->addWidget(splitter, 1);

    connect(manageSourcesButton, &QAbstractButton::clicked, this, &WMolvaneWidget::showSourcesDialog);
    connect(indexWatcher, &QFutureWatcherBase::finished, this, &WMolvaneWidget::indexingFinished);
    connect(firstButton, &QAbstractButton::clicked, this, &WMolvaneWidget::showFirstMolecule);
    connect(previousButton, &QAbstractButton::clicked, this, &WMolvaneWidget::showPreviousMolecule);
    connect(nextButton, &QAbstractButton::clicked, this, &WMolvaneWidget::showNextMolecule);
    connect(lastButton, &QAbstractButton::clicked, this, &WMolvaneWidget::showLastMolecule);
    // valueChanged is blocked in updateNavigation, so only user edits reach showMoleculeNumber.
    connect(positionSpin, &QSpinBox::valueChanged, this, &WMolvaneWidget::showMoleculeNumber);
    // Every change restarts the count, so the search runs once typing pauses.
    connect(searchEdit, &QLineEdit::textChanged, this, [this] { searchTimer->start(); });
    // Enter and the timer both call applySearchFilter, which stops the timer and ignores unchanged
    // text, so one edit runs one search.
    connect(searchEdit, &QLineEdit::returnPressed, this, &WMolvaneWidget::applySearchFilter);
    connect(searchTimer, &QTimer::timeout, this, &WMolvaneWidget::applySearchFilter);
    connect(placeButton, &QAbstractButton::clicked, this, &WMolvaneWidget::placeCurrentMolecule);

    QString error;
    // initialize is the first index call; restoreSources runs before the recount so a started job
    // already sets jobRunning, and the recount then leaves the status line to the indexing
    // message.
    if (TSDFIndex::initialize(cacheDirectory, &error))
        restoreSources();
    else
        statusLabel->setText(tr("Cannot initialize the SDF index: %1").arg(error));
    refreshSourcesSummary();
    refreshMoleculeCount();
}

WMolvaneWidget::~WMolvaneWidget()
{
    // shuttingDown turns queueIndexing, beginIndexing, indexingFinished and pending progress
    // reports into no-ops; the generation bump also drops those reports.
    shuttingDown = true;
    ++indexGeneration;
    // Waiting sources stay "queued"; the next start turns them into "pending" and queues them.
    indexQueue.clear();
    // Disconnected first, so the finished signal of the run being waited for does not reach
    // indexingFinished.
    disconnect(indexWatcher, nullptr, this, nullptr);
    if (cancelFlag)
        cancelFlag->store(true);
    // The worker stops before its next line once the flag is set and leaves its source "pending".
    indexWatcher->waitForFinished();
}

// Indexing jobs

void WMolvaneWidget::restoreSources()
{
    QString error;
    const QList<TSDFSource> sources = TSDFIndex::sources(cacheDirectory, &error);
    // When the catalogue cannot be read, the error is shown and no source is re-registered or
    // queued.
    if (!error.isEmpty()) {
        statusLabel->setText(error);
        return;
    }
    QStringList errorLines;
    QList<TSDFAddSourceResult> jobs;
    for (const TSDFSource& source : sources) {
        // enable false: a source keeps the enabled state the user gave it.
        const TSDFAddSourceResult result = TSDFIndex::addSource(source.filePath, cacheDirectory, false);
        if (!result.errorMessage.isEmpty()) {
            errorLines.append(tr("%1: %2").arg(source.fileName, result.errorMessage));
            // The error is stored on the source so the catalogue reports it; a failure to store it
            // is ignored, since no error text is requested.
            TSDFIndex::setSourceError(cacheDirectory, source.id, result.errorMessage, nullptr);
        } else if (result.needsIndexing) {
            jobs.append(result);
        }
    }
    // Jobs are queued only after every source has been re-registered.
    for (const TSDFAddSourceResult& job : std::as_const(jobs))
        queueIndexing(job);
    if (!errorLines.isEmpty())
        statusLabel->setText(errorLines.join(QLatin1Char('\n')));
}

void WMolvaneWidget::addSourceFiles(const QStringList& aFilePaths)
{
    QStringList errorLines;
    QList<TSDFAddSourceResult> jobs;
    for (const QString& path : aFilePaths) {
        // enable true: dropping or adding a file that was disabled enables it again.
        const TSDFAddSourceResult result = TSDFIndex::addSource(path, cacheDirectory, true);
        if (!result.errorMessage.isEmpty())
            errorLines.append(tr("%1: %2").arg(QFileInfo(path).fileName(), result.errorMessage));
        else if (result.needsIndexing)
            jobs.append(result);
    }
    for (const TSDFAddSourceResult& job : std::as_const(jobs))
        queueIndexing(job);
    refreshSourcesSummary();
    refreshMoleculeCount();
    // Lets an open sources dialog rebuild its list with the new sources.
    Q_EMIT sourceSetChanged();
    // After the recount, which writes the status line itself when no job runs.
    if (!errorLines.isEmpty())
        statusLabel->setText(errorLines.join(QLatin1Char('\n')));
}

void WMolvaneWidget::queueIndexing(const TSDFAddSourceResult& aJob)
{
    if (shuttingDown)
        return;
    // Only one run at a time: while one is active, jobs wait in FIFO order.
    if (jobRunning)
        indexQueue.append(aJob);
    else
        beginIndexing(aJob);
}

void WMolvaneWidget::beginIndexing(const TSDFAddSourceResult& aJob)
{
    if (shuttingDown)
        return;
    currentJob = aJob;
    jobRunning = true;
    // A fresh flag for each run, so a flag set to cancel an earlier run never stops this one.
    cancelFlag = std::make_shared<std::atomic<bool>>(false);
    // The generation identifies this run; cancellation, removal of the source and destruction
    // increment it, so progress reports from an older run are dropped.
    const quint64 generation = ++indexGeneration;
    const QString fileName = QFileInfo(aJob.filePath).fileName();
    statusLabel->setText(tr("Indexing %1...").arg(fileName));

    // Runs on the worker: it only posts the report. The report checks again on the GUI thread,
    // since the job may have been cancelled, replaced or finished meanwhile.
    const QPointer<WMolvaneWidget> panel(this);
    auto progress = [panel, fileName, generation](int aPercent) {
        // Checked on the worker thread so no call is posted to a panel already destroyed; the
        // queued call runs on the panel's GUI thread.
        if (!panel)
            return;
        QMetaObject::invokeMethod(
            panel,
            [panel, fileName, generation, aPercent] {
                if (!panel || panel->shuttingDown || panel->indexGeneration != generation
                    || !panel->jobRunning)
                    return;
                panel->statusLabel->setText(tr("Indexing %1... %2%").arg(fileName, QString::number(aPercent)));
            },
            Qt::QueuedConnection);
    };
    // QtConcurrent::run copies the arguments, including the shared flag and the progress callback,
    // so the worker holds its own copies while it runs.
    indexWatcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), &TSDFIndex::indexSource, aJob.sourceId,
                                              aJob.filePath, cacheDirectory, cancelFlag,
                                              std::function<void(int)>(progress)));
    // Lets an open sources dialog show the source's new indexing state.
    Q_EMIT sourceSetChanged();
}

void WMolvaneWidget::indexingFinished()
{
    if (shuttingDown)
        return;
    const TSDFIndexResult result = indexWatcher->result();
    // Cleared before the recount, so refreshCurrentMolecule writes the status line and can make
    // the pending restore once the queue is empty.
    jobRunning = false;
    // The recount redisplays the molecule before anything is said about the job.
    const qint64 total = refreshSourcesSummary();
    refreshMoleculeCount();
    Q_EMIT sourceSetChanged();

    // Only the removal of its source cancels a run that still reports here. The removal can also
    // make the run's next write fail (the cascade took its rows); that is no failure to report.
    const QString fileName = QFileInfo(result.filePath).fileName();
    // A cancelled run reports nothing and emits no sdfIndexReady.
    if (result.cancelled) {
        // The status line keeps what the recount or the last progress report left there.
    } else if (!result.errorMessage.isEmpty()) {
        statusLabel->setText(tr("Cannot index %1: %2").arg(fileName, result.errorMessage));
    } else {
        statusLabel->setText(
            tr("Indexed %1: %2 molecules").arg(fileName, QLocale().toString(result.moleculeCount)));
        // total is the molecule count of the enabled, ready sources, from the summary just
        // refreshed.
        Q_EMIT sdfIndexReady(result.databasePath, total);
    }
    // The next job starts after the status is written; beginIndexing then replaces it with the
    // next "Indexing" text.
    if (!indexQueue.isEmpty())
        beginIndexing(indexQueue.takeFirst());
}

void WMolvaneWidget::sourcesAboutToBeRemoved(const QList<qint64>& aSourceIds)
{
    // Queued jobs of the removed sources are dropped before the dialog removes the sources.
    indexQueue.removeIf([&aSourceIds](const TSDFAddSourceResult& job) { return aSourceIds.contains(job.sourceId); });
    // cancelFlag is set whenever jobRunning is true, because beginIndexing creates it before
    // setting the job running. The generation bump drops the run's remaining progress reports;
    // indexingFinished still runs for it and starts the next job.
    if (jobRunning && aSourceIds.contains(currentJob.sourceId)) {
        ++indexGeneration;
        cancelFlag->store(true);
    }
}

// Enabling, disabling or reordering sources changes what the read side returns, so the count and
// the current molecule are rebuilt and the index is reported ready again without indexing.
void WMolvaneWidget::sourceSelectionChanged()
{
    const qint64 total = refreshSourcesSummary();
    refreshMoleculeCount();
    Q_EMIT sourceSetChanged();
    Q_EMIT sdfIndexReady(TSDFIndex::databaseFilePath(cacheDirectory), total);
}

// Returns the molecule total of the enabled, ready sources, or 0 when the catalogue cannot be read
// or is empty. For example, three sources, two enabled, one of them ready with 500 molecules and
// one still indexing: "2 of 3 SDF files - 500 molecules" and 500 returned.
qint64 WMolvaneWidget::refreshSourcesSummary()
{
    QString error;
    const QList<TSDFSource> sources = TSDFIndex::sources(cacheDirectory, &error);
    if (!error.isEmpty()) {
        sourcesSummaryLabel->setText(tr("SDF index unavailable"));
        return 0;
    }
    // Only updated when the catalogue was read; after a read error the previous value stays.
    noSources = sources.isEmpty();
    if (noSources) {
        sourcesSummaryLabel->setText(tr("No SDF files"));
        return 0;
    }
    int enabledCount = 0;
    qint64 total = 0;
    for (const TSDFSource& source : sources) {
        if (!source.enabled)
            continue;
        ++enabledCount;
        if (source.status == QLatin1String("ready"))
            total += source.moleculeCount;
    }
    sourcesSummaryLabel->setText(tr("%1 of %2 SDF files - %3 molecules")
                                     .arg(enabledCount)
                                     .arg(sources.size())
                                     .arg(QLocale().toString(total)));
    return total;
}

// Browsing

void WMolvaneWidget::refreshMoleculeCount()
{
    QString error;
    // With a search, the count is the number of matching keys, which refreshCurrentMolecule
    // indexes by position; without one, positions run over all enabled, ready molecules and no
    // keys are kept.
    if (!searchText.isEmpty()) {
        matches = TSDFIndex::matchingMolecules(cacheDirectory, searchText, &error);
        moleculeCount = matches.size();
    } else {
        matches.clear();
        moleculeCount = TSDFIndex::enabledMoleculeCount(cacheDirectory, &error);
    }
    // On error the panel shows no molecules rather than a partial list.
    if (!error.isEmpty()) {
        statusLabel->setText(tr("Cannot search the SDF index: %1").arg(error));
        matches.clear();
        moleculeCount = 0;
    }
    // Every recount redisplays, so a count that shrank moves the position back into range.
    refreshCurrentMolecule();
}

void WMolvaneWidget::setCurrentPosition(qint64 aPosition)
{
    // With no molecules every navigation is ignored and the position stays as it is.
    if (moleculeCount <= 0)
        return;
    // Any navigation ends the wait for the molecule of the previous run.
    const bool wasRestorePending = restorePending;
    restorePending = false;
    // For example, with 10 molecules, Next at position 9 clamps to 9, equals the current position
    // and returns without a redraw.
    const qint64 position = qBound<qint64>(0, aPosition, moleculeCount - 1);
    // While a restore was pending, the molecule is redrawn even at the same position, so this time
    // it is saved.
    if (!wasRestorePending && position == currentPosition)
        return;
    currentPosition = position;
    refreshCurrentMolecule();
}

void WMolvaneWidget::showFirstMolecule()
{
    setCurrentPosition(0);
}

void WMolvaneWidget::showPreviousMolecule()
{
    setCurrentPosition(currentPosition - 1);
}

void WMolvaneWidget::showNextMolecule()
{
    setCurrentPosition(currentPosition + 1);
}

void WMolvaneWidget::showLastMolecule()
{
    setCurrentPosition(moleculeCount - 1);
}

void WMolvaneWidget::showMoleculeNumber(int aNumber)
{
    // The spin box is 1-based, positions are 0-based.
    setCurrentPosition(qint64(aNumber) - 1);
}

void WMolvaneWidget::applySearchFilter()
{
    searchTimer->stop();
    const QString text = searchEdit->text();
    // Unchanged text is a no-op, as when the timer fires after Enter has already applied it.
    if (text == searchText)
        return;
    searchText = text;
    // A new search starts at its first match; the saved molecule of the previous run is no longer
    // sought.
    restorePending = false;
    currentPosition = 0;
    QSettings().setValue(cSearchTextKey, searchText);
    refreshMoleculeCount();
}

void WMolvaneWidget::refreshCurrentMolecule()
{
    // While a job runs, the status line belongs to the indexing messages, so this function only
    // writes it when no job runs.
    const bool jobRuns = jobRunning;
    if (moleculeCount <= 0) {
        currentPosition = 0;
        const QString message = noSources             ? tr("Drop one or more SDF files here.")
                                : !searchText.isEmpty() ? tr("No molecules match the search.")
                                                        : tr("No molecules to display.");
        clearMoleculeDisplay(message);
        if (!jobRuns)
            statusLabel->setText(message);
        updateNavigation();
        return;
    }

    // The molecule of the previous run is sought once, when no job runs or waits any more: by its
    // key among the matches, else by its file path and number, else by the saved position.
    if (restorePending && !jobRuns && indexQueue.isEmpty()) {
        const auto saved = std::find_if(matches.cbegin(), matches.cend(), [this](const TSDFMoleculeKey& key) {
            return key.sourceId == savedSourceId && key.moleculeNumber == savedMoleculeNumber;
        });
        qint64 position = 0;
        // matches is only filled during a search, and a source id of 0 means none was saved, so
        // the key lookup only runs when both are set.
        if (!searchText.isEmpty() && savedSourceId > 0 && saved != matches.cend())
            currentPosition = saved - matches.cbegin();
        else if (TSDFIndex::moleculePosition(cacheDirectory, savedSourceFilePath, savedMoleculeNumber, searchText,
                                             position, nullptr))
            currentPosition = position;
        else
            currentPosition = savedPosition;
        restorePending = false;
    }

    // For example, a saved position of 5000 with 1200 molecules becomes 1199, and a negative
    // position becomes 0.
    currentPosition = qMax<qint64>(0, qMin(moleculeCount - 1, currentPosition));
    const TSDFMolecule molecule =
        searchText.isEmpty()
            ? TSDFIndex::moleculeAt(cacheDirectory, currentPosition)
            : TSDFIndex::molecule(cacheDirectory, matches.at(currentPosition).sourceId,
                                  matches.at(currentPosition).moleculeNumber);

    if (!molecule.valid) {
        // An empty errorMessage means no molecule was found at that place, so a generic text
        // stands in.
        QString message = molecule.errorMessage.isEmpty() ? tr("Cannot find this molecule in the SDF index.")
                                                          : molecule.errorMessage;
        if (!molecule.fileName.isEmpty())
            message = tr("%1: %2").arg(molecule.fileName, message);
        clearMoleculeDisplay(message);
        moleculeView->setToolTip(molecule.filePath);
        if (!jobRuns)
            statusLabel->setText(message);
        updateNavigation();
        return;
    }

    titleLabel->setText(molecule.title);
    titleLabel->setToolTip(molecule.filePath);
    // sdfData must be set before rebuildDrawing, which parses it; the view also drags this record.
    moleculeView->sdfData = molecule.record;
    moleculeView->rebuildDrawing();
    // currentRecord is what the place button sends and what enables it.
    currentRecord = molecule.record;
    // Old rows go first; each tag then becomes a read-only row of name and value, aligned top-left
    // so multi-line values line up.
    tagsModel->removeRows(0, tagsModel->rowCount());
    for (const auto& [name, value] : molecule.tags) {
        QList<QStandardItem*> row;
        for (const QString& text : {name, value}) {
            auto* item = new QStandardItem(text);
            item->setEditable(false);
            item->setData(QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignTop)), Qt::TextAlignmentRole);
            row.append(item);
        }
        tagsModel->appendRow(row);
    }
    tagsView->resizeColumnsToContents();
    tagsView->resizeRowsToContents();
    if (!jobRuns)
        statusLabel->setText(
            tr("%1 - molecule %2").arg(molecule.fileName, QLocale().toString(molecule.moleculeNumber)));
    // While a restore is still pending (a job runs or waits), the shown molecule is interim, and
    // saving it would overwrite the molecule still to be restored.
    if (!restorePending)
        saveCurrentMolecule(molecule);
    updateNavigation();
}

// Leaves the view with no record, no drawing, no armed drag and only the message; callers update
// the navigation afterwards.
void WMolvaneWidget::clearMoleculeDisplay(const QString& aMessage)
{
    titleLabel->clear();
    titleLabel->setToolTip(QString());
    moleculeView->setToolTip(QString());
    moleculeView->sdfData.clear();
    moleculeView->svg.clear();
    moleculeView->message = aMessage;
    moleculeView->dragStartPosition = cNoDragStart;
    moleculeView->update();
    currentRecord.clear();
    placeButton->setEnabled(false);
    tagsModel->removeRows(0, tagsModel->rowCount());
}

void WMolvaneWidget::updateNavigation()
{
    const bool hasMolecules = moleculeCount > 0;
    // At the first position only Next and Last are enabled, at the last only First and Previous;
    // with one molecule all four are off.
    firstButton->setEnabled(hasMolecules && currentPosition > 0);
    previousButton->setEnabled(hasMolecules && currentPosition > 0);
    nextButton->setEnabled(hasMolecules && currentPosition + 1 < moleculeCount);
    lastButton->setEnabled(hasMolecules && currentPosition + 1 < moleculeCount);

    // Setting the range and value must not navigate.
    const QSignalBlocker blocker(positionSpin);
    if (!hasMolecules) {
        positionSpin->setRange(0, 0);
        positionSpin->setValue(0);
        moleculeCountLabel->setText(tr("of %1").arg(QStringLiteral("0")));
    } else {
        // The spin box counts in int; the label shows the full count.
        const int limit = int(qMin<qint64>(moleculeCount, std::numeric_limits<int>::max()));
        positionSpin->setRange(1, limit);
        positionSpin->setValue(int(qMin<qint64>(currentPosition + 1, limit)));
        moleculeCountLabel->setText(tr("of %1").arg(QLocale().toString(moleculeCount)));
    }
    positionSpin->setEnabled(hasMolecules);
    // Depends on the record set or cleared by the caller just before.
    placeButton->setEnabled(!currentRecord.isEmpty());
}

void WMolvaneWidget::saveCurrentMolecule(const TSDFMolecule& aMolecule)
{
    QSettings settings;
    // Both the position and the molecule's identity are saved, so refreshCurrentMolecule can find
    // the molecule again even if positions have shifted.
    settings.setValue(cCurrentPositionKey, currentPosition);
    settings.setValue(cCurrentSourceIdKey, aMolecule.sourceId);
    settings.setValue(cCurrentSourceFilePathKey, aMolecule.filePath);
    settings.setValue(cCurrentMoleculeNumberKey, aMolecule.moleculeNumber);
}

void WMolvaneWidget::placeCurrentMolecule()
{
    // The raw SDF record is sent; nothing is sent without one.
    if (!currentRecord.isEmpty())
        Q_EMIT placeMoleculeRequested(currentRecord);
}

// The sources dialog

void WMolvaneWidget::showSourcesDialog()
{
    // The modal dialog lives on the stack, so its connections end when it closes.
    WSDFSourcesDialog dialog(cacheDirectory, this);
    connect(&dialog, &WSDFSourcesDialog::sourceFilesAdded, this, &WMolvaneWidget::addSourceFiles);
    // The dialog reports removals before making them, so queued and running jobs of those sources
    // are dropped or cancelled first.
    connect(&dialog, &WSDFSourcesDialog::sourcesAboutToBeRemoved, this, &WMolvaneWidget::sourcesAboutToBeRemoved);
    connect(&dialog, &WSDFSourcesDialog::sourcesChanged, this, &WMolvaneWidget::sourceSelectionChanged);
    // Queued: the dialog rebuilds its list from the event loop, not inside the panel's calls.
    connect(this, &WMolvaneWidget::sourceSetChanged, &dialog, &WSDFSourcesDialog::refresh, Qt::QueuedConnection);
    // exec blocks until the dialog closes; the recount afterwards picks up every change made in
    // it.
    dialog.exec();
    refreshSourcesSummary();
    refreshMoleculeCount();
}

// File drops

void WMolvaneWidget::dragEnterEvent(QDragEnterEvent* event)
{
    // The drag is accepted only when at least one local .sdf file is among the URLs; other URLs
    // are ignored.
    if (!sdfFilePaths(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void WMolvaneWidget::dropEvent(QDropEvent* event)
{
    // Recomputed from the drop's own data; only the SDF files among the URLs are added, in their
    // order.
    const QStringList paths = sdfFilePaths(event->mimeData());
    if (paths.isEmpty())
        return;
    addSourceFiles(paths);
    event->acceptProposedAction();
}
