#include "wsdfsourcesdialog.h"

#include "testsupport.h"
#include "tsdfindex.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QDrag>
#include <QDropEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <memory>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr int cSourceIdRole = Qt::UserRole + 1;
const QString cStoredOrder = QStringLiteral("SELECT id FROM sources ORDER BY sort_order, id");
const QString cStoredSortOrders = QStringLiteral("SELECT sort_order FROM sources ORDER BY id");

// Answers every modal dialog that opens while it lives, from within the dialog's own event loop.
// The dialogs here are modal, and a test must never wait on one.
class ModalAnswerer
{
public:
    explicit ModalAnswerer(std::function<void(QWidget*)> aAnswer)
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [aAnswer] {
            if (QWidget* modal = QApplication::activeModalWidget())
                aAnswer(modal);
        });
        timer.start();
    }

private:
    QTimer timer;
};

struct Warning
{
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
};

// Records and closes every warning box.
std::function<void(QWidget*)> closeWarnings(QList<Warning>& aWarnings)
{
    return [&aWarnings](QWidget* aModal) {
        auto* box = qobject_cast<QMessageBox*>(aModal);
        if (!box)
            return;
        aWarnings.append({box->windowTitle(), box->text(), box->icon(), box->standardButtons()});
        box->button(QMessageBox::Ok)->click();
    };
}

struct DropOutcome
{
    bool accepted = false;
    Qt::DropAction action = Qt::IgnoreAction;
};

// Delivers a drop at aPosition to aTarget. A drop event's source is the source of the drag that
// runs, and only the widget that took the drag's entry receives its drop; so with aSource the
// entry and the drop are delivered from within a drag that aSource runs, without it as from
// another application. Both events carry aData.
DropOutcome dropOn(QWidget* aTarget, const QPointF& aPosition, QObject* aSource, const QMimeData& aData)
{
    DropOutcome outcome;
    const auto deliver = [&] {
        QDragEnterEvent enter(aPosition.toPoint(), Qt::MoveAction, &aData, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(aTarget, &enter);
        QDropEvent drop(aPosition, Qt::MoveAction, &aData, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(aTarget, &drop);
        outcome = {drop.isAccepted(), drop.dropAction()};
    };
    if (!aSource) {
        deliver();
        return outcome;
    }
    auto* drag = new QDrag(aSource);
    drag->setMimeData(new QMimeData);
    QTimer::singleShot(0, aTarget, [&] {
        deliver();
        QDrag::cancel();
    });
    drag->exec(Qt::MoveAction);
    return outcome;
}

// Takes a drag's entry on behalf of a widget that would refuse it, so that its drop arrives.
class EntryTaker final : public QObject
{
public:
    bool eventFilter(QObject*, QEvent* aEvent) override
    {
        if (aEvent->type() != QEvent::DragEnter)
            return false;
        aEvent->accept();
        return true;
    }
};

// Root reads every file whatever its mode. Giving up, for good and for the calling thread only,
// the two capabilities that override file modes lets a mode of 000 take effect.
bool dropFileModeOverride()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
        data[CAP_TO_INDEX(capability)].effective &= ~CAP_TO_MASK(capability);
        data[CAP_TO_INDEX(capability)].permitted &= ~CAP_TO_MASK(capability);
    }
    return syscall(SYS_capset, &header, data) == 0;
}

QtMessageHandler testLogHandler = nullptr;

// The minimal platform warns whenever a window with size limits is shown; no test here is about
// that, and real warnings stay visible.
void withoutSizeHintWarnings(QtMsgType aType, const QMessageLogContext& aContext, const QString& aMessage)
{
    if (aMessage == QLatin1String("This plugin does not support propagateSizeHints()"))
        return;
    testLogHandler(aType, aContext, aMessage);
}

} // namespace

enum class FileState { Present, Deleted, Directory, BrokenLink };
Q_DECLARE_METATYPE(FileState)

enum class DropPlace { UpperHalf, LowerHalf, Centre, JustAboveCentre, BelowLastRow };
Q_DECLARE_METATYPE(DropPlace)

class tst_WSDFSourcesDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void form();
    void labels_data();
    void labels();
    void unreadableFile();
    void unreadableCatalogueKeepsTheList();

    void checkingStoresTheEnabledFlag();
    void refusedEnablingShowsTheStoredState();

    void removeSelectedSources();
    void removalStopsAtTheFirstFailure();

    void addFiles_data();
    void addFiles();

    void reorder_data();
    void reorder();
    void refusedOrderShowsTheStoredOrder();
    void mouseDragKeepsTheMovedRows();
    void foreignDropPassesThrough_data();
    void foreignDropPassesThrough();
    void internalDropWithoutSelection();

private:
    QString writeSdfFile(const QString& aName) const;
    QList<qint64> registerFiles(const QStringList& aNames) const;
    // Sources "r0.sdf", "r1.sdf", … listed in that order.
    QList<qint64> registerRows(int aCount) const;
    QString databasePath() const { return TSDFIndex::databaseFilePath(cacheDirectory); }
    // Makes the statements aStatement fail with aMessage, as SQLite reports a refused write.
    bool refuse(const QString& aStatement, const QString& aMessage) const;
    // The first column of every row that aQuery returns, as numbers.
    QList<qint64> storedNumbers(const QString& aQuery) const;

    static QListView* sourcesView(const WSDFSourcesDialog& aDialog);
    static QList<qint64> listedIds(const WSDFSourcesDialog& aDialog);
    static QList<int> selectedRows(const WSDFSourcesDialog& aDialog);
    static void selectRows(const WSDFSourcesDialog& aDialog, const QList<int>& aRows);
    static QPointF dropPoint(const WSDFSourcesDialog& aDialog, DropPlace aPlace, int aRow);

    std::unique_ptr<QTemporaryDir> dir;
    QString cacheDirectory;
};

void tst_WSDFSourcesDialog::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("MolvaneTests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_wsdfsourcesdialog"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    testLogHandler = qInstallMessageHandler(withoutSizeHintWarnings);
}

void tst_WSDFSourcesDialog::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    cacheDirectory = dir->filePath(QStringLiteral("cache"));
    QString error;
    QVERIFY2(TSDFIndex::initialize(cacheDirectory, &error), qPrintable(error));
}

QString tst_WSDFSourcesDialog::writeSdfFile(const QString& aName) const
{
    const QString path = dir->filePath(QStringLiteral("files/") + aName);
    TestSupport::writeFile(path, TestSupport::sdfRecord(aName));
    return path;
}

QList<qint64> tst_WSDFSourcesDialog::registerFiles(const QStringList& aNames) const
{
    QList<qint64> sourceIds;
    for (const QString& name : aNames)
        sourceIds.append(TSDFIndex::addSource(writeSdfFile(name), cacheDirectory, true).sourceId);
    return sourceIds;
}

QList<qint64> tst_WSDFSourcesDialog::registerRows(int aCount) const
{
    QStringList names;
    for (int row = 0; row < aCount; ++row)
        names.append(QStringLiteral("r%1.sdf").arg(row));
    return registerFiles(names);
}

bool tst_WSDFSourcesDialog::refuse(const QString& aStatement, const QString& aMessage) const
{
    return TestSupport::sqlExec(databasePath(), QStringLiteral("CREATE TRIGGER refuse BEFORE %1 BEGIN "
                                                               "SELECT RAISE(ABORT, '%2'); END")
                                                    .arg(aStatement, aMessage));
}

QList<qint64> tst_WSDFSourcesDialog::storedNumbers(const QString& aQuery) const
{
    QList<qint64> numbers;
    const QList<QVariantList> rows = TestSupport::sqlRows(databasePath(), aQuery);
    for (const QVariantList& row : rows)
        numbers.append(row.at(0).toLongLong());
    return numbers;
}

QListView* tst_WSDFSourcesDialog::sourcesView(const WSDFSourcesDialog& aDialog)
{
    return aDialog.findChild<QListView*>(QStringLiteral("fSourcesView"));
}

QList<qint64> tst_WSDFSourcesDialog::listedIds(const WSDFSourcesDialog& aDialog)
{
    QList<qint64> sourceIds;
    const QAbstractItemModel* model = sourcesView(aDialog)->model();
    for (int row = 0; row < model->rowCount(); ++row)
        sourceIds.append(model->index(row, 0).data(cSourceIdRole).toLongLong());
    return sourceIds;
}

QList<int> tst_WSDFSourcesDialog::selectedRows(const WSDFSourcesDialog& aDialog)
{
    QList<int> rows;
    const QModelIndexList selected = sourcesView(aDialog)->selectionModel()->selectedRows();
    for (const QModelIndex& index : selected)
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void tst_WSDFSourcesDialog::selectRows(const WSDFSourcesDialog& aDialog, const QList<int>& aRows)
{
    QListView* view = sourcesView(aDialog);
    for (const int row : aRows)
        view->selectionModel()->select(view->model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

QPointF tst_WSDFSourcesDialog::dropPoint(const WSDFSourcesDialog& aDialog, DropPlace aPlace, int aRow)
{
    QListView* view = sourcesView(aDialog);
    const QRect rect = view->visualRect(view->model()->index(aRow, 0));
    const qreal x = rect.center().x();
    const int centre = (rect.top() + rect.bottom()) / 2;
    switch (aPlace) {
    case DropPlace::UpperHalf:
        return {x, qreal(rect.top() + 1)};
    case DropPlace::LowerHalf:
        return {x, qreal(rect.bottom() - 1)};
    case DropPlace::Centre:
        return {x, qreal(centre)};
    case DropPlace::JustAboveCentre:
        return {x, centre - 0.3};
    case DropPlace::BelowLastRow:
        break;
    }
    const QRect last = view->visualRect(view->model()->index(view->model()->rowCount() - 1, 0));
    return {x, qreal(last.bottom() + 20)};
}

void tst_WSDFSourcesDialog::form()
{
    WSDFSourcesDialog dialog(cacheDirectory);
    QCOMPARE(dialog.objectName(), QStringLiteral("WSDFSourcesDialog"));
    QCOMPARE(dialog.size(), QSize(522, 421));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("SDF Files"));

    QListView* view = sourcesView(dialog);
    QVERIFY(view);
    QVERIFY(view->acceptDrops());
    QVERIFY(view->dragEnabled());
    QCOMPARE(view->dragDropMode(), QAbstractItemView::InternalMove);
    QCOMPARE(view->defaultDropAction(), Qt::MoveAction);
    QCOMPARE(view->selectionMode(), QAbstractItemView::ExtendedSelection);
    QCOMPARE(view->model()->rowCount(), 0);

    auto* removeButton = dialog.findChild<QToolButton*>(QStringLiteral("fRemoveButton"));
    auto* addButton = dialog.findChild<QToolButton*>(QStringLiteral("fAddButton"));
    auto* buttonBox = dialog.findChild<QDialogButtonBox*>(QStringLiteral("fButtonBox"));
    QVERIFY(removeButton && addButton && buttonBox);
    QVERIFY(!removeButton->isEnabled());
    QCOMPARE(removeButton->toolTip(), QStringLiteral("Remove selected SDF files"));
    QCOMPARE(removeButton->accessibleName(), QStringLiteral("Remove selected SDF files"));
    QVERIFY(removeButton->text().isEmpty());
    QVERIFY(addButton->isEnabled());
    QCOMPARE(addButton->toolTip(), QStringLiteral("Add SDF files"));
    QCOMPARE(addButton->accessibleName(), QStringLiteral("Add SDF files"));
    QVERIFY(addButton->text().isEmpty());
    QCOMPARE(buttonBox->standardButtons(), QDialogButtonBox::Ok);

    // Below the list, from left to right: remove, add, the spacer, OK.
    auto* verticalLayout = dialog.findChild<QVBoxLayout*>(QStringLiteral("verticalLayout"));
    auto* buttonsLayout = dialog.findChild<QHBoxLayout*>(QStringLiteral("buttonsLayout"));
    QVERIFY(verticalLayout && buttonsLayout);
    QCOMPARE(dialog.layout(), verticalLayout);
    QCOMPARE(verticalLayout->itemAt(0)->widget(), view);
    QCOMPARE(verticalLayout->itemAt(1)->layout(), buttonsLayout);
    QCOMPARE(buttonsLayout->count(), 4);
    QCOMPARE(buttonsLayout->itemAt(0)->widget(), removeButton);
    QCOMPARE(buttonsLayout->itemAt(1)->widget(), addButton);
    QSpacerItem* spacer = buttonsLayout->itemAt(2)->spacerItem();
    QVERIFY(spacer);
    QCOMPARE(spacer->sizeHint(), QSize(40, 20));
    QCOMPARE(spacer->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(spacer->sizePolicy().verticalPolicy(), QSizePolicy::Minimum);
    QCOMPARE(buttonsLayout->itemAt(3)->widget(), buttonBox);

    QSignalSpy accepted(&dialog, &QDialog::accepted);
    buttonBox->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(accepted.count(), 1);
}

void tst_WSDFSourcesDialog::labels_data()
{
    QTest::addColumn<FileState>("fileState");
    QTest::addColumn<QString>("status");
    QTest::addColumn<qint64>("moleculeCount");
    QTest::addColumn<QString>("errorMessage");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("suffix");

    const QString changed = QStringLiteral("SDF file changed while it was being indexed");
    QTest::addRow("queued") << FileState::Present << "queued" << qint64(0) << QString() << true << " (waiting)";
    QTest::addRow("pending") << FileState::Present << "pending" << qint64(0) << QString() << true << " (waiting)";
    QTest::addRow("pending with a run's message")
        << FileState::Present << "pending" << qint64(0) << changed << true << " (waiting)";
    QTest::addRow("indexing") << FileState::Present << "indexing" << qint64(0) << QString() << true << " (indexing)";
    QTest::addRow("ready") << FileState::Present << "ready" << qint64(1234) << QString() << true
                           << " (1,234 molecules)";
    QTest::addRow("ready, disabled") << FileState::Present << "ready" << qint64(7) << QString() << false
                                     << " (7 molecules)";
    QTest::addRow("status in capitals") << FileState::Present << "READY" << qint64(7) << QString() << true
                                        << " (waiting)";
    QTest::addRow("error, changed") << FileState::Present << "error" << qint64(0) << changed << true << " (changed)";
    QTest::addRow("error, CHANGED") << FileState::Present << "error" << qint64(0)
                                    << "Source SDF file has CHANGED since it was indexed" << true << " (changed)";
    QTest::addRow("error, other") << FileState::Present << "error" << qint64(0) << "Failed to read SDF file" << true
                                  << " (error)";
    QTest::addRow("file deleted, ready") << FileState::Deleted << "ready" << qint64(5) << QString() << true
                                         << " (missing)";
    QTest::addRow("directory at the path")
        << FileState::Directory << "ready" << qint64(5) << QString() << true << " (missing)";
    QTest::addRow("broken link") << FileState::BrokenLink << "queued" << qint64(0) << QString() << true << " (missing)";
}

void tst_WSDFSourcesDialog::labels()
{
    QFETCH(FileState, fileState);
    QFETCH(QString, status);
    QFETCH(qint64, moleculeCount);
    QFETCH(QString, errorMessage);
    QFETCH(bool, enabled);
    QFETCH(QString, suffix);

    const qint64 sourceId = registerFiles({QStringLiteral("source.sdf")}).value(0);
    QVERIFY(sourceId > 0);
    QVERIFY(TestSupport::sqlExec(databasePath(), QStringLiteral("UPDATE sources SET status='%1', molecule_count=%2, "
                                                                "error_message='%3', enabled=%4")
                                                     .arg(status)
                                                     .arg(moleculeCount)
                                                     .arg(errorMessage)
                                                     .arg(enabled ? 1 : 0)));
    QString path = TestSupport::sqlValue(databasePath(), QStringLiteral("SELECT path FROM sources")).toString();
    switch (fileState) {
    case FileState::Present:
        break;
    case FileState::Deleted:
        QVERIFY(QFile::remove(path));
        break;
    case FileState::Directory:
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir().mkdir(path));
        break;
    case FileState::BrokenLink:
        path = dir->filePath(QStringLiteral("link.sdf"));
        QVERIFY(QFile::link(dir->filePath(QStringLiteral("nowhere.sdf")), path));
        QVERIFY(TestSupport::sqlExec(databasePath(), QStringLiteral("UPDATE sources SET path='%1'").arg(path)));
        break;
    }

    WSDFSourcesDialog dialog(cacheDirectory);
    const QModelIndex index = sourcesView(dialog)->model()->index(0, 0);
    QCOMPARE(sourcesView(dialog)->model()->rowCount(), 1);
    QCOMPARE(index.data().toString(), QStringLiteral("source.sdf") + suffix);
    QCOMPARE(index.data(cSourceIdRole).toLongLong(), sourceId);
    QCOMPARE(index.data(Qt::CheckStateRole).toInt(), int(enabled ? Qt::Checked : Qt::Unchecked));
    QCOMPARE(index.data(Qt::ToolTipRole).toString(),
             errorMessage.isEmpty() ? path : path + QLatin1Char('\n') + errorMessage);
    QVERIFY(index.flags() & Qt::ItemIsUserCheckable);
    QVERIFY(!(index.flags() & Qt::ItemIsEditable));
}

void tst_WSDFSourcesDialog::unreadableFile()
{
    QVERIFY(registerFiles({QStringLiteral("locked.sdf")}).value(0) > 0);
    QVERIFY(
        TestSupport::sqlExec(databasePath(), QStringLiteral("UPDATE sources SET status='ready', molecule_count=3")));
    const QString path = dir->filePath(QStringLiteral("files/locked.sdf"));
    QVERIFY(QFile::setPermissions(path, {}));
    // Harmless to the tests that follow: every file they touch belongs to this process's user.
    if (QFileInfo(path).isReadable() && !dropFileModeOverride())
        QSKIP("This process reads files whatever their mode and cannot give that up");
    QVERIFY(!QFileInfo(path).isReadable());

    WSDFSourcesDialog dialog(cacheDirectory);
    QCOMPARE(sourcesView(dialog)->model()->index(0, 0).data().toString(), QStringLiteral("locked.sdf (unreadable)"));
}

void tst_WSDFSourcesDialog::unreadableCatalogueKeepsTheList()
{
    const QList<qint64> sourceIds = registerFiles({QStringLiteral("a.sdf"), QStringLiteral("b.sdf")});
    WSDFSourcesDialog dialog(cacheDirectory);
    selectRows(dialog, {1});
    auto* removeButton = dialog.findChild<QToolButton*>(QStringLiteral("fRemoveButton"));
    QVERIFY(removeButton->isEnabled());

    QVERIFY(TestSupport::sqlExec(databasePath(), QStringLiteral("PRAGMA user_version=2")));
    QList<Warning> warnings;
    {
        ModalAnswerer answerer(closeWarnings(warnings));
        dialog.refresh();
    }

    QCOMPARE(warnings.size(), 1);
    QCOMPARE(warnings.at(0).title, QStringLiteral("Molvane"));
    QCOMPARE(warnings.at(0).text, QStringLiteral("Unsupported SDF index schema version"));
    QCOMPARE(warnings.at(0).icon, QMessageBox::Warning);
    QCOMPARE(warnings.at(0).buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(listedIds(dialog), sourceIds);
    QCOMPARE(selectedRows(dialog), QList<int>{1});
    QVERIFY(removeButton->isEnabled());
}

void tst_WSDFSourcesDialog::checkingStoresTheEnabledFlag()
{
    const QList<qint64> sourceIds = registerFiles({QStringLiteral("a.sdf"), QStringLiteral("b.sdf")});
    WSDFSourcesDialog dialog(cacheDirectory);
    QSignalSpy changed(&dialog, &WSDFSourcesDialog::sourcesChanged);
    QListView* view = sourcesView(dialog);
    const auto storedEnabled = [&](qint64 aSourceId) {
        return TestSupport::sqlValue(databasePath(),
                                     QStringLiteral("SELECT enabled FROM sources WHERE id=%1").arg(aSourceId))
            .toInt();
    };

    // The space key toggles the current row's check box, as a click on it does.
    view->setCurrentIndex(view->model()->index(1, 0));
    QTest::keyClick(view, Qt::Key_Space);
    QCOMPARE(view->model()->index(1, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    QCOMPARE(storedEnabled(sourceIds.at(1)), 0);
    QCOMPARE(storedEnabled(sourceIds.at(0)), 1);
    QCOMPARE(changed.count(), 1);

    QTest::keyClick(view, Qt::Key_Space);
    QCOMPARE(storedEnabled(sourceIds.at(1)), 1);
    QCOMPARE(changed.count(), 2);
}

void tst_WSDFSourcesDialog::refusedEnablingShowsTheStoredState()
{
    registerFiles({QStringLiteral("a.sdf")});
    QVERIFY(refuse(QStringLiteral("UPDATE OF enabled ON sources"), QStringLiteral("enabling refused")));
    WSDFSourcesDialog dialog(cacheDirectory);
    QSignalSpy changed(&dialog, &WSDFSourcesDialog::sourcesChanged);
    QListView* view = sourcesView(dialog);
    QList<Warning> warnings;
    {
        ModalAnswerer answerer(closeWarnings(warnings));
        view->setCurrentIndex(view->model()->index(0, 0));
        QTest::keyClick(view, Qt::Key_Space);
    }

    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings.at(0).text.contains(QStringLiteral("enabling refused")), qPrintable(warnings.at(0).text));
    QCOMPARE(view->model()->rowCount(), 1);
    QCOMPARE(view->model()->index(0, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QCOMPARE(changed.count(), 0);
}

void tst_WSDFSourcesDialog::removeSelectedSources()
{
    const QList<qint64> sourceIds =
        registerFiles({QStringLiteral("a.sdf"), QStringLiteral("b.sdf"), QStringLiteral("c.sdf")});
    WSDFSourcesDialog dialog(cacheDirectory);
    QSignalSpy aboutToBeRemoved(&dialog, &WSDFSourcesDialog::sourcesAboutToBeRemoved);
    QSignalSpy changed(&dialog, &WSDFSourcesDialog::sourcesChanged);
    auto* removeButton = dialog.findChild<QToolButton*>(QStringLiteral("fRemoveButton"));

    // Selected bottom row first: the ids go out in the order of the selection.
    selectRows(dialog, {2, 0});
    QVERIFY(removeButton->isEnabled());
    removeButton->click();

    QCOMPARE(aboutToBeRemoved.count(), 1);
    QCOMPARE(aboutToBeRemoved.at(0).at(0).value<QList<qint64>>(), (QList<qint64>{sourceIds.at(2), sourceIds.at(0)}));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(storedNumbers(cStoredOrder), QList<qint64>{sourceIds.at(1)});
    QCOMPARE(listedIds(dialog), QList<qint64>{sourceIds.at(1)});
    QVERIFY(!removeButton->isEnabled());
}

void tst_WSDFSourcesDialog::removalStopsAtTheFirstFailure()
{
    const QList<qint64> sourceIds = registerFiles(
        {QStringLiteral("a.sdf"), QStringLiteral("b.sdf"), QStringLiteral("c.sdf"), QStringLiteral("d.sdf")});
    QVERIFY(refuse(QStringLiteral("DELETE ON sources WHEN OLD.id=%1").arg(sourceIds.at(1)),
                   QStringLiteral("removal refused")));
    WSDFSourcesDialog dialog(cacheDirectory);
    QSignalSpy aboutToBeRemoved(&dialog, &WSDFSourcesDialog::sourcesAboutToBeRemoved);
    QSignalSpy changed(&dialog, &WSDFSourcesDialog::sourcesChanged);
    selectRows(dialog, {0, 1, 2});
    QList<Warning> warnings;
    {
        ModalAnswerer answerer(closeWarnings(warnings));
        dialog.findChild<QToolButton*>(QStringLiteral("fRemoveButton"))->click();
    }

    QCOMPARE(warnings.size(), 1);
    QCOMPARE(warnings.at(0).title, QStringLiteral("Molvane"));
    QVERIFY2(warnings.at(0).text.contains(QStringLiteral("removal refused")), qPrintable(warnings.at(0).text));
    QCOMPARE(aboutToBeRemoved.count(), 1);
    QCOMPARE(aboutToBeRemoved.at(0).at(0).value<QList<qint64>>(), sourceIds.mid(0, 3));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(storedNumbers(cStoredOrder), sourceIds.mid(1));
    QCOMPARE(listedIds(dialog), sourceIds.mid(1));
}

void tst_WSDFSourcesDialog::addFiles_data()
{
    QTest::addColumn<bool>("choose");
    QTest::addRow("two files chosen") << true;
    QTest::addRow("cancelled") << false;
}

void tst_WSDFSourcesDialog::addFiles()
{
    QFETCH(bool, choose);
    const QStringList paths = {writeSdfFile(QStringLiteral("first.sdf")), writeSdfFile(QStringLiteral("second.sdf"))};
    WSDFSourcesDialog dialog(cacheDirectory);
    QSignalSpy added(&dialog, &WSDFSourcesDialog::sourceFilesAdded);
    // Registers the files as the panel does, before the emission returns.
    connect(&dialog, &WSDFSourcesDialog::sourceFilesAdded, this, [this](const QStringList& aFilePaths) {
        for (const QString& path : aFilePaths)
            TSDFIndex::addSource(path, cacheDirectory, true);
    });

    QString caption;
    QStringList nameFilters;
    QFileDialog::FileMode fileMode = QFileDialog::AnyFile;
    {
        ModalAnswerer answerer([&](QWidget* aModal) {
            auto* fileDialog = qobject_cast<QFileDialog*>(aModal);
            if (!fileDialog)
                return;
            caption = fileDialog->windowTitle();
            nameFilters = fileDialog->nameFilters();
            fileMode = fileDialog->fileMode();
            if (!choose) {
                fileDialog->reject();
                return;
            }
            fileDialog->setDirectory(QFileInfo(paths.at(0)).absolutePath());
            fileDialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
                ->setText(QStringLiteral("\"first.sdf\" \"second.sdf\""));
            // What the dialog's Open button does; QFileDialog keeps accept() protected.
            static_cast<QDialog*>(fileDialog)->accept();
        });
        dialog.findChild<QToolButton*>(QStringLiteral("fAddButton"))->click();
    }

    QCOMPARE(caption, QStringLiteral("Add SDF Files"));
    QCOMPARE(nameFilters, QStringList{QStringLiteral("Structure-data files (*.sdf)")});
    QCOMPARE(fileMode, QFileDialog::ExistingFiles);
    if (!choose) {
        QCOMPARE(added.count(), 0);
        QCOMPARE(sourcesView(dialog)->model()->rowCount(), 0);
        return;
    }
    QCOMPARE(added.count(), 1);
    QStringList chosen = added.at(0).at(0).toStringList();
    chosen.sort();
    QCOMPARE(chosen, paths);
    // The list already shows what the receiver registered.
    QCOMPARE(sourcesView(dialog)->model()->rowCount(), 2);
    QCOMPARE(sourcesView(dialog)->model()->index(1, 0).data().toString(), QStringLiteral("second.sdf (waiting)"));
}

void tst_WSDFSourcesDialog::reorder_data()
{
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<DropPlace>("place");
    QTest::addColumn<int>("targetRow");
    QTest::addColumn<QList<int>>("expected");

    QTest::addRow("rows 0, 1 onto the lower half of row 3")
        << QList<int>{0, 1} << DropPlace::LowerHalf << 3 << QList<int>{2, 3, 0, 1, 4};
    QTest::addRow("rows 0, 1 onto the upper half of row 3")
        << QList<int>{0, 1} << DropPlace::UpperHalf << 3 << QList<int>{2, 0, 1, 3, 4};
    QTest::addRow("rows 0, 1 below the last row")
        << QList<int>{0, 1} << DropPlace::BelowLastRow << 0 << QList<int>{2, 3, 4, 0, 1};
    QTest::addRow("rows 3, 1 onto the upper half of row 0")
        << QList<int>{3, 1} << DropPlace::UpperHalf << 0 << QList<int>{1, 3, 0, 2, 4};
    QTest::addRow("row 4 onto the centre of row 1")
        << QList<int>{4} << DropPlace::Centre << 1 << QList<int>{0, 1, 4, 2, 3};
    QTest::addRow("row 4 just above the centre of row 1")
        << QList<int>{4} << DropPlace::JustAboveCentre << 1 << QList<int>{0, 4, 1, 2, 3};
    QTest::addRow("row 2 onto its own upper half")
        << QList<int>{2} << DropPlace::UpperHalf << 2 << QList<int>{0, 1, 2, 3, 4};
    QTest::addRow("row 2 onto the lower half of row 1")
        << QList<int>{2} << DropPlace::LowerHalf << 1 << QList<int>{0, 1, 2, 3, 4};
    QTest::addRow("last row below the last row")
        << QList<int>{4} << DropPlace::BelowLastRow << 0 << QList<int>{0, 1, 2, 3, 4};
}

void tst_WSDFSourcesDialog::reorder()
{
    QFETCH(QList<int>, selected);
    QFETCH(DropPlace, place);
    QFETCH(int, targetRow);
    QFETCH(QList<int>, expected);

    const QList<qint64> sourceIds = registerRows(5);
    const QList<qint64> sortOrdersBefore = storedNumbers(cStoredSortOrders);
    WSDFSourcesDialog dialog(cacheDirectory);
    dialog.show();
    QSignalSpy changed(&dialog, &WSDFSourcesDialog::sourcesChanged);
    selectRows(dialog, selected);
    QListView* view = sourcesView(dialog);
    const std::unique_ptr<QMimeData> data(view->model()->mimeData({view->model()->index(0, 0)}));

    const DropOutcome outcome = dropOn(view->viewport(), dropPoint(dialog, place, targetRow), view, *data);

    QList<qint64> expectedIds;
    QList<int> movedRows;
    for (const int row : expected) {
        if (selected.contains(row))
            movedRows.append(int(expectedIds.size()));
        expectedIds.append(sourceIds.at(row));
    }
    QCOMPARE(listedIds(dialog), expectedIds);
    QCOMPARE(selectedRows(dialog), movedRows);
    QVERIFY(outcome.accepted);
    // The rows are moved already: nothing is left for the drag's source to remove.
    QCOMPARE(outcome.action, Qt::IgnoreAction);
    QCOMPARE(storedNumbers(cStoredOrder), expectedIds);
    if (expectedIds == sourceIds) {
        QCOMPARE(storedNumbers(cStoredSortOrders), sortOrdersBefore);
        QCOMPARE(changed.count(), 0);
    } else {
        QCOMPARE(storedNumbers(cStoredSortOrders),
                 (QList<qint64>{expected.indexOf(0), expected.indexOf(1), expected.indexOf(2), expected.indexOf(3),
                                expected.indexOf(4)}));
        QCOMPARE(changed.count(), 1);
    }
}

void tst_WSDFSourcesDialog::refusedOrderShowsTheStoredOrder()
{
    const QList<qint64> sourceIds = registerRows(3);
    QVERIFY(refuse(QStringLiteral("UPDATE OF sort_order ON sources"), QStringLiteral("order refused")));
    WSDFSourcesDialog dialog(cacheDirectory);
    dialog.show();
    QSignalSpy changed(&dialog, &WSDFSourcesDialog::sourcesChanged);
    selectRows(dialog, {0});
    QListView* view = sourcesView(dialog);
    const std::unique_ptr<QMimeData> data(view->model()->mimeData({view->model()->index(0, 0)}));
    QList<Warning> warnings;
    DropOutcome outcome;
    {
        ModalAnswerer answerer(closeWarnings(warnings));
        outcome = dropOn(view->viewport(), dropPoint(dialog, DropPlace::BelowLastRow, 0), view, *data);
    }

    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings.at(0).text.contains(QStringLiteral("order refused")), qPrintable(warnings.at(0).text));
    QCOMPARE(listedIds(dialog), sourceIds);
    QCOMPARE(storedNumbers(cStoredOrder), sourceIds);
    QCOMPARE(changed.count(), 0);
    QVERIFY(outcome.accepted);
}

void tst_WSDFSourcesDialog::mouseDragKeepsTheMovedRows()
{
    const QList<qint64> sourceIds = registerRows(5);
    WSDFSourcesDialog dialog(cacheDirectory);
    dialog.show();
    QSignalSpy changed(&dialog, &WSDFSourcesDialog::sourcesChanged);
    selectRows(dialog, {0, 1});
    QWidget* viewport = sourcesView(dialog)->viewport();
    const QPoint grab = dropPoint(dialog, DropPlace::Centre, 0).toPoint();
    const QPoint target = dropPoint(dialog, DropPlace::LowerHalf, 3).toPoint();

    // The list view starts its own drag once the mouse has moved far enough with the button down;
    // the drop then happens from within the drag's event loop.
    QTimer::singleShot(0, viewport, [&] {
        QTest::mouseMove(viewport, target);
        QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, target);
    });
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, grab);
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(viewport, grab + QPoint(0, step * QApplication::startDragDistance()));
    QCoreApplication::processEvents();

    const QList<qint64> expectedIds = {sourceIds.at(2), sourceIds.at(3), sourceIds.at(0), sourceIds.at(1),
                                       sourceIds.at(4)};
    QCOMPARE(changed.count(), 1);
    QCOMPARE(storedNumbers(cStoredOrder), expectedIds);
    QCOMPARE(listedIds(dialog), expectedIds);
    QCOMPARE(selectedRows(dialog), (QList<int>{2, 3}));
}

void tst_WSDFSourcesDialog::foreignDropPassesThrough_data()
{
    QTest::addColumn<bool>("fromAnotherWidget");
    QTest::addRow("from another widget") << true;
    QTest::addRow("from another application") << false;
}

void tst_WSDFSourcesDialog::foreignDropPassesThrough()
{
    QFETCH(bool, fromAnotherWidget);
    const QList<qint64> sourceIds = registerRows(3);
    const QList<qint64> sortOrdersBefore = storedNumbers(cStoredSortOrders);
    WSDFSourcesDialog dialog(cacheDirectory);
    QLabel otherWidget(&dialog);
    dialog.show();
    QSignalSpy changed(&dialog, &WSDFSourcesDialog::sourcesChanged);
    selectRows(dialog, {0});
    QListView* view = sourcesView(dialog);
    // The list view takes only its own drags; here a drag from elsewhere is let in.
    EntryTaker entryTaker;
    view->viewport()->installEventFilter(&entryTaker);
    const std::unique_ptr<QMimeData> data(view->model()->mimeData({view->model()->index(0, 0)}));

    const DropOutcome outcome = dropOn(view->viewport(), dropPoint(dialog, DropPlace::BelowLastRow, 0),
                                       fromAnotherWidget ? &otherWidget : nullptr, *data);

    QVERIFY(!outcome.accepted);
    QCOMPARE(outcome.action, Qt::MoveAction);
    QCOMPARE(listedIds(dialog), sourceIds);
    QCOMPARE(selectedRows(dialog), QList<int>{0});
    QCOMPARE(storedNumbers(cStoredSortOrders), sortOrdersBefore);
    QCOMPARE(changed.count(), 0);
}

void tst_WSDFSourcesDialog::internalDropWithoutSelection()
{
    // A rebuild of the list during a drag, for one, leaves the drop with nothing selected.
    const QList<qint64> sourceIds = registerRows(3);
    const QList<qint64> sortOrdersBefore = storedNumbers(cStoredSortOrders);
    WSDFSourcesDialog dialog(cacheDirectory);
    dialog.show();
    QSignalSpy changed(&dialog, &WSDFSourcesDialog::sourcesChanged);
    QListView* view = sourcesView(dialog);
    const std::unique_ptr<QMimeData> data(view->model()->mimeData({view->model()->index(0, 0)}));

    const DropOutcome outcome = dropOn(view->viewport(), dropPoint(dialog, DropPlace::LowerHalf, 1), view, *data);

    // Had the list view taken the drop, it would have inserted a copy of the dragged row.
    QVERIFY(!outcome.accepted);
    QCOMPARE(listedIds(dialog), sourceIds);
    QCOMPARE(storedNumbers(cStoredSortOrders), sortOrdersBefore);
    QCOMPARE(changed.count(), 0);
}

int main(int argc, char* argv[])
{
    // The offscreen platform ends every drag the moment it starts, and a drop's source is that of
    // the drag that runs; the minimal platform runs Qt's own drag loop, so drops here carry their
    // source as they do on a desktop.
    qputenv("QT_QPA_PLATFORM", "minimal");
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    tst_WSDFSourcesDialog test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_wsdfsourcesdialog.moc"
