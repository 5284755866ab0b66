#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

class QStandardItem;
class QStandardItemModel;
class Ui_WSDFSourcesDialog;

// The modal "SDF Files" dialog: lists the registered sources with their state, adds files,
// removes, enables and disables sources, and reorders them by dragging rows.
//
// Every change is stored in the index the moment the user makes it, so closing the dialog stores
// and undoes nothing. The panel learns of each change through the signals, which it connects
// directly; everything here runs on the GUI thread. The dialog lives on the stack of the panel's
// slot that runs it.
class WSDFSourcesDialog final : public QDialog
{
    Q_OBJECT

public:
    explicit WSDFSourcesDialog(const QString& aCacheDirectory, QWidget* aParent = nullptr);
    ~WSDFSourcesDialog() override;

Q_SIGNALS:
    // The files the user chose; the receiver registers them before the emission returns.
    void sourceFilesAdded(const QStringList& aFilePaths);
    // Emitted before the first of these sources is removed, so that their indexing jobs go first.
    void sourcesAboutToBeRemoved(const QList<qint64>& aSourceIds);
    // The enabled state, the order or the membership of the sources has changed in the index.
    void sourcesChanged();

public Q_SLOTS:
    // Rebuilds the list from the index; on a read failure the list stays as it was.
    void refresh();

private Q_SLOTS:
    void addSourceFiles();
    void removeSelectedSources();
    void sourceOrderChanged();
    void sourceItemChanged(QStandardItem* aItem);

protected:
    // Installed on the list view's viewport: a drop of the view's own rows is handled here and
    // never by the view.
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

private:
    QList<qint64> sourceIdsInModelOrder() const;
    QList<qint64> selectedSourceIds() const;
    void showError(const QString& aMessage);

    Ui_WSDFSourcesDialog* ui = nullptr;
    QStandardItemModel* model = nullptr;
    QString cacheDirectory;
    // Set while the list is rebuilt or rows are moved, when item changes are not the user's.
    bool refreshing = false;
};
