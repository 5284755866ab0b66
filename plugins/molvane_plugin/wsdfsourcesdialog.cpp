#include "wsdfsourcesdialog.h"
#include "ui_wsdfsourcesdialog.h"

#include "tsdfindex.h"

#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLocale>
#include <QMessageBox>
#include <QScopedValueRollback>
#include <QStandardItemModel>

#include <algorithm>

namespace {

// Every operation of the dialog reads a row's source id from this role.
constexpr int cSourceIdRole = Qt::UserRole + 1;

// The file on disk speaks before the index: a source whose file has gone or cannot be read is
// of no use whatever its last run achieved.
QString stateSuffix(const TSDFSource& aSource)
{
    const QFileInfo file(aSource.filePath);
    // False for nothing at the path, a directory and a broken link alike.
    if (!file.isFile())
        return WSDFSourcesDialog::tr(" (missing)");
    if (!file.isReadable())
        return WSDFSourcesDialog::tr(" (unreadable)");
    if (aSource.status == QLatin1String("indexing"))
        return WSDFSourcesDialog::tr(" (indexing)");
    if (aSource.status == QLatin1String("ready"))
        return WSDFSourcesDialog::tr(" (%1 molecules)").arg(QLocale().toString(aSource.moleculeCount));
    if (aSource.status != QLatin1String("error"))
        return WSDFSourcesDialog::tr(" (waiting)");
    // The indexer's text for a file that changed during its run is the one that says "changed".
    if (aSource.errorMessage.contains(QLatin1String("changed"), Qt::CaseInsensitive))
        return WSDFSourcesDialog::tr(" (changed)");
    return WSDFSourcesDialog::tr(" (error)");
}

QStandardItem* sourceItem(const TSDFSource& aSource)
{
    auto* item = new QStandardItem(aSource.fileName + stateSuffix(aSource));
    item->setData(aSource.id, cSourceIdRole);
    item->setCheckable(true);
    item->setEditable(false);
    item->setCheckState(aSource.enabled ? Qt::Checked : Qt::Unchecked);
    item->setToolTip(aSource.errorMessage.isEmpty() ? aSource.filePath
                                                    : aSource.filePath + QLatin1Char('\n') + aSource.errorMessage);
    return item;
}

} // namespace

WSDFSourcesDialog::WSDFSourcesDialog(const QString& aCacheDirectory, QWidget* aParent)
    : QDialog(aParent)
    , ui(new Ui_WSDFSourcesDialog)
    , cacheDirectory(aCacheDirectory)
{
    ui->setupUi(this);
    model = new QStandardItemModel(this);
    ui->fSourcesView->setModel(model);
    ui->fSourcesView->viewport()->installEventFilter(this);

    connect(ui->fAddButton, &QToolButton::clicked, this, &WSDFSourcesDialog::addSourceFiles);
    connect(ui->fRemoveButton, &QToolButton::clicked, this, &WSDFSourcesDialog::removeSelectedSources);
    connect(ui->fButtonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(model, &QStandardItemModel::itemChanged, this, &WSDFSourcesDialog::sourceItemChanged);
    connect(ui->fSourcesView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { ui->fRemoveButton->setEnabled(!selectedSourceIds().isEmpty()); });

    refresh();
}

WSDFSourcesDialog::~WSDFSourcesDialog()
{
    delete ui;
}

void WSDFSourcesDialog::refresh()
{
    QString error;
    const QList<TSDFSource> sources = TSDFIndex::sources(cacheDirectory, &error);
    if (!error.isEmpty()) {
        showError(error);
        return;
    }

    const QScopedValueRollback<bool> rebuilding(refreshing, true);
    model->clear();
    for (const TSDFSource& source : sources)
        model->appendRow(sourceItem(source));
    // Clearing the model drops the selection without telling the remove-button rule.
    ui->fRemoveButton->setEnabled(false);
}

void WSDFSourcesDialog::addSourceFiles()
{
    const QStringList filePaths = QFileDialog::getOpenFileNames(this, tr("Add SDF Files"), QString(),
                                                                tr("Structure-data files (*.sdf)"));
    if (filePaths.isEmpty())
        return;

    Q_EMIT sourceFilesAdded(filePaths);
    refresh();
}

void WSDFSourcesDialog::removeSelectedSources()
{
    const QList<qint64> sourceIds = selectedSourceIds();
    if (sourceIds.isEmpty())
        return;

    // The panel cancels a running job of these sources now, so the deletions below need not wait
    // for the indexer's whole run.
    Q_EMIT sourcesAboutToBeRemoved(sourceIds);
    for (const qint64 sourceId : sourceIds) {
        QString error;
        if (!TSDFIndex::removeSource(cacheDirectory, sourceId, &error)) {
            showError(error);
            break;
        }
    }
    // Also after a failure: the sources before the failing one are gone.
    Q_EMIT sourcesChanged();
    refresh();
}

void WSDFSourcesDialog::sourceOrderChanged()
{
    QString error;
    if (!TSDFIndex::setSourceOrder(cacheDirectory, sourceIdsInModelOrder(), &error)) {
        showError(error);
        refresh();
        return;
    }
    Q_EMIT sourcesChanged();
}

void WSDFSourcesDialog::sourceItemChanged(QStandardItem* aItem)
{
    if (!aItem || refreshing)
        return;

    const qint64 sourceId = aItem->data(cSourceIdRole).toLongLong();
    const bool enabled = aItem->checkState() == Qt::Checked;
    QString error;
    if (!TSDFIndex::setSourceEnabled(cacheDirectory, sourceId, enabled, &error)) {
        showError(error);
        refresh();
        return;
    }
    Q_EMIT sourcesChanged();
}

bool WSDFSourcesDialog::eventFilter(QObject* aWatched, QEvent* aEvent)
{
    QListView* view = ui->fSourcesView;
    if (aWatched != view->viewport() || aEvent->type() != QEvent::Drop)
        return QDialog::eventFilter(aWatched, aEvent);
    auto* drop = static_cast<QDropEvent*>(aEvent);
    if (drop->source() != view && drop->source() != view->viewport())
        return QDialog::eventFilter(aWatched, aEvent);

    QList<int> rows;
    const QModelIndexList selectedRows = view->selectionModel()->selectedRows();
    for (const QModelIndex& index : selectedRows)
        rows.append(index.row());
    if (rows.isEmpty())
        return true;
    std::sort(rows.begin(), rows.end());

    int targetRow = model->rowCount();
    const QModelIndex targetIndex = view->indexAt(drop->position().toPoint());
    if (targetIndex.isValid()) {
        const QRect targetRect = view->visualRect(targetIndex);
        const bool lowerHalf = drop->position().y() >= (targetRect.top() + targetRect.bottom()) / 2;
        targetRow = targetIndex.row() + (lowerHalf ? 1 : 0);
    }

    const QList<qint64> oldOrder = sourceIdsInModelOrder();
    const QScopedValueRollback<bool> moving(refreshing, true);
    QList<QList<QStandardItem*>> movedRows;
    for (auto row = rows.crbegin(); row != rows.crend(); ++row) {
        movedRows.prepend(model->takeRow(*row));
        if (*row < targetRow)
            --targetRow;
    }
    for (int offset = 0; offset < movedRows.size(); ++offset)
        model->insertRow(targetRow + offset, movedRows.at(offset));

    const QItemSelection moved(model->index(targetRow, 0), model->index(targetRow + int(movedRows.size()) - 1, 0));
    view->selectionModel()->select(moved, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);

    if (sourceIdsInModelOrder() != oldOrder)
        sourceOrderChanged();

    // The rows are in place already. Were the drop reported as a move, the list view, as the
    // source of the drag, would remove the selected rows (the moved ones) once its drag returns.
    drop->setDropAction(Qt::IgnoreAction);
    drop->accept();
    return true;
}

QList<qint64> WSDFSourcesDialog::sourceIdsInModelOrder() const
{
    QList<qint64> sourceIds;
    sourceIds.reserve(model->rowCount());
    for (int row = 0; row < model->rowCount(); ++row)
        sourceIds.append(model->index(row, 0).data(cSourceIdRole).toLongLong());
    return sourceIds;
}

QList<qint64> WSDFSourcesDialog::selectedSourceIds() const
{
    QList<qint64> sourceIds;
    const QModelIndexList selectedRows = ui->fSourcesView->selectionModel()->selectedRows();
    for (const QModelIndex& index : selectedRows)
        sourceIds.append(index.data(cSourceIdRole).toLongLong());
    return sourceIds;
}

void WSDFSourcesDialog::showError(const QString& aMessage)
{
    QMessageBox::warning(this, tr("Molvane"), aMessage, QMessageBox::Ok);
}
