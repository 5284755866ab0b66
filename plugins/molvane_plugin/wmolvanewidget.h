#pragma once

#include "tsdfindex.h"

#include <QByteArray>
#include <QFutureWatcher>
#include <QList>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <atomic>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStandardItemModel;
class QTableView;
class QTimer;
class QToolButton;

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

// The browser panel: sources summary, search, navigation, the current molecule's title, drawing
// and data items, and the status line; it also runs the indexing jobs, one at a time.
//
// Everything runs on the GUI thread except TSDFIndex::indexSource, which runs on a worker of the
// global thread pool and touches no field of the panel; its progress comes back as a queued call.
class WMolvaneWidget : public QWidget
{
    Q_OBJECT

public:
    WMolvaneWidget(const QString& cacheDirectory, QWidget* parent);
    // Stops the job machinery and waits until a running worker has returned.
    ~WMolvaneWidget() override;

Q_SIGNALS:
    void sdfIndexReady(const QString& aDatabaseFilePath, qint64 aMoleculeCount);
    void sourceSetChanged();
    void placeMoleculeRequested(const QByteArray& aSdfData);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private Q_SLOTS:
    void showSourcesDialog();
    void indexingFinished();
    void showFirstMolecule();
    void showPreviousMolecule();
    void showNextMolecule();
    void showLastMolecule();
    void showMoleculeNumber(int aNumber);
    void applySearchFilter();
    void placeCurrentMolecule();

private:
    void addSourceFiles(const QStringList& aFilePaths);
    void sourcesAboutToBeRemoved(const QList<qint64>& aSourceIds);
    void sourceSelectionChanged();
    void restoreSources();
    qint64 refreshSourcesSummary();
    void refreshMoleculeCount();
    void queueIndexing(const TSDFAddSourceResult& aJob);
    void beginIndexing(const TSDFAddSourceResult& aJob);
    void refreshCurrentMolecule();
    void setCurrentPosition(qint64 aPosition);
    void clearMoleculeDisplay(const QString& aMessage);
    void updateNavigation();
    void saveCurrentMolecule(const TSDFMolecule& aMolecule);

    QToolButton* manageSourcesButton;
    QLabel* sourcesSummaryLabel;
    QLineEdit* searchEdit;
    QTimer* searchTimer;
    QLabel* titleLabel;
    WSDFMoleculeView* moleculeView;
    QTableView* tagsView;
    QStandardItemModel* tagsModel;
    QToolButton* firstButton;
    QToolButton* previousButton;
    QToolButton* nextButton;
    QToolButton* lastButton;
    QSpinBox* positionSpin;
    QLabel* moleculeCountLabel;
    QPushButton* placeButton;
    QLabel* statusLabel;
    QFutureWatcher<TSDFIndexResult>* indexWatcher;
    // The flag of the job started last; the worker holds its own copy of the pointer.
    std::shared_ptr<std::atomic<bool>> cancelFlag;
    QList<TSDFAddSourceResult> indexQueue;
    QList<TSDFMoleculeKey> matches;
    TSDFAddSourceResult currentJob;
    QString cacheDirectory;
    QString searchText;
    QByteArray currentRecord;
    qint64 moleculeCount = 0;
    qint64 currentPosition = 0;
    qint64 savedPosition = 0;
    qint64 savedSourceId = 0;
    QString savedSourceFilePath;
    qint64 savedMoleculeNumber = 0;
    bool noSources = false;
    // The molecule shown at the end of the previous run still has to be found once.
    bool restorePending = false;
    bool shuttingDown = false;
    // Progress reports carry the generation of their job; stale ones are dropped.
    quint64 indexGeneration = 0;
    // A job runs from beginIndexing until indexingFinished has taken its result. The watcher's
    // isRunning() turns false as soon as the worker returns, before its finished() is delivered;
    // a job started in that gap would replace the future and swallow the report of the one before.
    bool jobRunning = false;
};
