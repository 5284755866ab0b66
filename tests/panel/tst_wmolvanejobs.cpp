/*
 * Tests the molecule panel's background indexing jobs and its handling of dropped files. Each test
 * builds a panel over a work folder inside a fresh temporary directory and then reads the
 * catalogue straight from its SQLite database. Drops are simulated by sending drag-enter and drop
 * events. The sources dialog is driven by a timer from inside its modal loop. JobLog records the
 * status line and the catalogue states at each panel signal, so tests can compare the exact order
 * of job starts and reports. initTestCase writes one large SDF file, shared by every test that
 * needs a run still in progress; init and cleanup give each test an empty directory.
 */
#include "wmolvanewidget.h"
#include "wsdfsourcesdialog.h"

#include "testsupport.h"
#include "tsdfindex.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFutureWatcher>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMimeData>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <functional>
#include <memory>

using namespace TestSupport;

namespace {

// Upper bound in milliseconds for every wait on a job; the QTRY and qWaitFor helpers poll until it
// runs out.
constexpr int cJobTimeout = 60000;
// Role under which the sources dialog's list model is read for each row's source id; sourceRow
// matches rows by it.
constexpr int cSourceIdRole = Qt::UserRole + 1;
// Large enough that a run lasts well beyond its first progress report (about 55 MB).
constexpr int cLargeRecordCount = 160000;
// A database that refuses the row of every record titled "Poison", as a failing disk would.
const QString cRefusePoison = QStringLiteral("CREATE TRIGGER refuse_poison BEFORE INSERT ON molecules WHEN NEW.title = "
                                             "'Poison' BEGIN SELECT RAISE(ABORT, 'poison refused'); END");

// Concatenates aCount records titled "<prefix> <n>", each with an ID field equal to n. For
// example, aCount 2 and prefix "a" give records "a 1" and "a 2". Tests that count molecules rely
// on exactly aCount records.
QByteArray sdfRecords(int aCount, const QString& aTitlePrefix)
{
    QByteArray bytes;
    for (int number = 1; number <= aCount; ++number)
        bytes += sdfRecord(QStringLiteral("%1 %2").arg(aTitlePrefix).arg(number), {{"ID", QString::number(number)}});
    return bytes;
}

// Finds a child label by object name. Callers dereference the result without a check, so the name
// must exist in the panel.
QLabel* label(const WMolvaneWidget& aPanel, const char* aName)
{
    return aPanel.findChild<QLabel*>(QLatin1String(aName));
}

QString statusText(const WMolvaneWidget& aPanel)
{
    return label(aPanel, "Molvane.StatusLabel")->text();
}

QString summaryText(const WMolvaneWidget& aPanel)
{
    return label(aPanel, "Molvane.SourcesSummary")->text();
}

// The percentage of a progress text "Indexing <file>... <n>%" for aFileName, -1 for any other text.
int progressPercent(const QString& aStatus, const QString& aFileName)
{
    // The file name is escaped so that '.', '%' and similar characters match literally. "Indexing
    // a.sdf... 42%" yields 42, while "Indexing a.sdf..." with no percentage yields -1.
    const QRegularExpression pattern(QStringLiteral("^Indexing %1\\.\\.\\. (\\d+)%$")
                                         .arg(QRegularExpression::escape(aFileName)));
    const QRegularExpressionMatch match = pattern.match(aStatus);
    // -1 for no match lets callers test ">= 0" for "a progress report is showing for this file".
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// What the panel's handlers set on the enter and drop events, read back after delivery.
struct DropOutcome
{
    bool enterAccepted = false;
    bool dropAccepted = false;
    Qt::DropAction dropAction = Qt::IgnoreAction;
};

// A drag of aUrls entering the panel and dropped on it, as from a file manager; aBetween runs
// after the entry and before the drop.
DropOutcome dropUrls(WMolvaneWidget& aPanel, const QList<QUrl>& aUrls, const std::function<void()>& aBetween = {})
{
    // Both events refer to this mime data, so it must outlive them; it lives until the function
    // returns.
    QMimeData data;
    data.setUrls(aUrls);
    const QPoint position(10, 10);
    QDragEnterEvent enter(position, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers synchronously, so the panel has finished handling the entry before
    // aBetween runs.
    QCoreApplication::sendEvent(&aPanel, &enter);
    if (aBetween)
        aBetween();
    QDropEvent drop(position, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&aPanel, &drop);
    // The acceptance flags and action are whatever the panel's handlers left on the two events.
    return {enter.isAccepted(), drop.isAccepted(), drop.dropAction()};
}

// Turns local paths into file URLs and drops them with nothing happening between entry and drop.
DropOutcome dropFiles(WMolvaneWidget& aPanel, const QStringList& aPaths)
{
    QList<QUrl> urls;
    for (const QString& path : aPaths)
        urls.append(QUrl::fromLocalFile(path));
    return dropUrls(aPanel, urls);
}

// Opens the sources dialog with the panel's manage button and runs aAction on it from within its
// modal loop, then closes it with OK.
bool withSourcesDialog(WMolvaneWidget& aPanel, const std::function<void(WSDFSourcesDialog&)>& aAction)
{
    // The click opens the dialog modally and returns only once it closes, so this timer fires
    // inside the nested loop. The acted flag keeps aAction from running twice if the timer fires
    // again before the loop ends.
    bool acted = false;
    QTimer driver;
    driver.setInterval(10);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto* dialog = aPanel.findChild<WSDFSourcesDialog*>();
        // The timer may fire before the dialog exists or is shown; it simply keeps polling every
        // 10 ms until then.
        if (acted || !dialog || !dialog->isVisible())
            return;
        acted = true;
        aAction(*dialog);
        // Accepting ends the modal loop, which is what lets the click below return.
        dialog->accept();
    });
    driver.start();
    aPanel.findChild<QToolButton*>(QStringLiteral("Molvane.ManageSourcesButton"))->click();
    // False when the click returned without a visible dialog ever being found; callers wrap this
    // in QVERIFY.
    return acted;
}

// Scans column 0 for the row whose source-id role equals aSourceId, and returns an invalid index
// when there is none.
QModelIndex sourceRow(const WSDFSourcesDialog& aDialog, qint64 aSourceId)
{
    const QAbstractItemModel* model = aDialog.findChild<QListView*>(QStringLiteral("fSourcesView"))->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        if (index.data(cSourceIdRole).toLongLong() == aSourceId)
            return index;
    }
    return {};
}

// Clears any earlier selection, selects exactly the rows of aSourceIds, then presses remove so
// they all go in one action.
void removeInDialog(WSDFSourcesDialog& aDialog, const QList<qint64>& aSourceIds)
{
    auto* view = aDialog.findChild<QListView*>(QStringLiteral("fSourcesView"));
    view->clearSelection();
    for (const qint64 sourceId : aSourceIds)
        view->selectionModel()->select(sourceRow(aDialog, sourceId),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    aDialog.findChild<QToolButton*>(QStringLiteral("fRemoveButton"))->click();
}

// What the panel says about its jobs, in order: the status line at each job start, and each
// sdfIndexReady with the status line and the catalogue states at that moment. Between signals the
// status line is read every few milliseconds, so texts that come and go are mostly seen too.
class JobLog final : public QObject
{
public:
    // The label is held through a QPointer, so see() stops reading it once the panel and its label
    // are destroyed, as destroyedDuringLongRun needs.
    JobLog(WMolvaneWidget& aPanel, const QString& aDatabasePath)
        : status(label(aPanel, "Molvane.StatusLabel")), databasePath(aDatabasePath)
    {
        // A sourceSetChanged counts as a job start only when the status line then reads "Indexing
        // ..."; other set changes record nothing in entries.
        connect(&aPanel, &WMolvaneWidget::sourceSetChanged, this, [this] {
            see();
            if (status->text().startsWith(QLatin1String("Indexing ")))
                append(QStringLiteral("start: ") + status->text());
        });
        connect(&aPanel, &WMolvaneWidget::sdfIndexReady, this, [this](const QString& aPath, qint64 aCount) {
            see();
            // The report's path is left out when it is the expected database, so " at <path>"
            // appears only for a different one.
            const QString where = aPath == databasePath ? QString() : QStringLiteral(" at ") + aPath;
            // For example, "ready 3: Indexed a.sdf: 3 molecules [a.sdf ready, b.sdf queued]": the
            // reported total, the status line and the catalogue read at this very moment.
            append(QStringLiteral("ready %1%2: %3 [%4]").arg(aCount).arg(where, status->text(), states()));
        });
        connect(&poll, &QTimer::timeout, this, &JobLog::see);
        // Polling every 5 ms catches status texts that appear and vanish between two signals.
        poll.start(5);
    }

    // Start and ready lines in arrival order, with consecutive duplicates dropped.
    QStringList entries;
    // Every status text seen, without immediate repeats.
    QStringList seen;

private:
    // Every source as "file_name status", in catalogue order.
    QString states() const
    {
        // Reads the catalogue when called, in sort_order then id, the same order
        // registeredFileNames uses.
        QStringList states;
        for (const QVariantList& row :
             sqlRows(databasePath, QStringLiteral("SELECT file_name, status FROM sources ORDER BY sort_order, id")))
            states.append(row.value(0).toString() + QLatin1Char(' ') + row.value(1).toString());
        return states.join(QStringLiteral(", "));
    }

    void append(const QString& aEntry)
    {
        // Dropping immediate repeats makes two identical consecutive entries appear once.
        if (entries.isEmpty() || entries.last() != aEntry)
            entries.append(aEntry);
    }

    void see()
    {
        // The null check matters after the label is destroyed, because the poll timer keeps firing
        // for as long as the log lives.
        if (status && (seen.isEmpty() || seen.last() != status->text()))
            seen.append(status->text());
    }

    QPointer<QLabel> status;
    QString databasePath;
    // A member timer, so polling stops when the log is destroyed at the end of a test.
    QTimer poll;
};

} // namespace

// Qt Test runs each private slot as a test, feeding rows from the matching _data slot. The large
// file lives for the whole run; everything else lives in a per-test directory.
class tst_WMolvaneJobs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void filesRunOneAtATimeInTheOrderGiven();
    void progressShowsFileNameAndPercent_data();
    void progressShowsFileNameAndPercent();
    void addingAnUnchangedSourceStartsNoJob();
    void failedRun_data();
    void failedRun();
    void removingSourcesThroughTheDialog();
    void runEndingWhileTheGuiThreadIsBusyIsReported();
    void endOfAFailedRun_data();
    void endOfAFailedRun();
    void failedSearchWhileAJobRuns();
    void summaryLine();
    void startUpWithDeletedSource_data();
    void startUpWithDeletedSource();
    void startUpIndexesInterruptedSourcesAgain_data();
    void startUpIndexesInterruptedSourcesAgain();
    void destroyedDuringLongRun();

    void dropRegistersUsableFiles_data();
    void dropRegistersUsableFiles();
    void fileDeletedBetweenEntryAndDrop_data();
    void fileDeletedBetweenEntryAndDrop();
    void dropOfAFileThatCannotBeRegistered_data();
    void dropOfAFileThatCannotBeRegistered();

private:
    // The panel's work folder; the tests read the database at cache/molvane.sqlite inside it
    // directly.
    QString cacheDirectory() const { return dir->filePath(QStringLiteral("cache")); }
    QString databasePath() const { return QDir(cacheDirectory()).filePath(QStringLiteral("molvane.sqlite")); }
    QString filePath(const QString& aName) const { return dir->filePath(aName); }
    QString writeSdf(const QString& aName, int aRecordCount) const;
    // A copy of the large file under aName, so that a test may change it.
    QString copyOfLargeFile(const QString& aName) const;
    QVariant sourceColumn(const QString& aFileName, const char* aColumn) const;
    int moleculeRows(qint64 aSourceId) const;
    QStringList registeredFileNames() const;
    bool waitForProgress(const WMolvaneWidget& aPanel, const QString& aFileName) const;

    // Lives for the whole test case, so the large file is written only once.
    QTemporaryDir largeFileDir;
    QString largeFile;
    // Held by pointer so that init can create a new directory per test and cleanup can delete it
    // along with its contents.
    std::unique_ptr<QTemporaryDir> dir;
};

void tst_WMolvaneJobs::initTestCase()
{
    // Test mode redirects standard locations, and with fixed organization and application names,
    // QSettings touches only this test's own settings.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("MolvaneTests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_wmolvanejobs"));
    // The English/US locale gives the group separators the expected texts contain, such as "1,234
    // molecules" and "160,000 molecules".
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QVERIFY(largeFileDir.isValid());
    largeFile = largeFileDir.filePath(QStringLiteral("large.sdf"));
    // 160000 records, so a run on this file lasts well past its first progress report.
    QVERIFY(writeFile(largeFile, sdfRecords(cLargeRecordCount, QStringLiteral("Large"))));
}

void tst_WMolvaneJobs::init()
{
    // Settings are cleared before each test so that none carries over into the next panel.
    QSettings().clear();
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
}

void tst_WMolvaneJobs::cleanup()
{
    // Deleting the directory removes the cache database and every SDF file the test wrote.
    dir.reset();
}

QString tst_WMolvaneJobs::writeSdf(const QString& aName, int aRecordCount) const
{
    const QString path = filePath(aName);
    // Titles use the name without its last suffix: "b.sdf" gives "b 1".."b N", and "a.tar.sdf"
    // gives "a.tar 1". writeFile's result is not checked here.
    writeFile(path, sdfRecords(aRecordCount, QFileInfo(aName).completeBaseName()));
    return path;
}

QString tst_WMolvaneJobs::copyOfLargeFile(const QString& aName) const
{
    const QString path = filePath(aName);
    // QFile::copy does not overwrite an existing file; each test's directory starts empty, so the
    // copy goes through.
    QFile::copy(largeFile, path);
    return path;
}

QVariant tst_WMolvaneJobs::sourceColumn(const QString& aFileName, const char* aColumn) const
{
    // The file name is pasted between single quotes in the SQL, so names passed here must not
    // contain a quote.
    const QString query = QStringLiteral("SELECT %1 FROM sources WHERE file_name='%2'");
    return sqlValue(databasePath(), query.arg(QLatin1String(aColumn), aFileName));
}

int tst_WMolvaneJobs::moleculeRows(qint64 aSourceId) const
{
    return sqlValue(databasePath(), QStringLiteral("SELECT COUNT(*) FROM molecules WHERE source_id=%1").arg(aSourceId))
        .toInt();
}

QStringList tst_WMolvaneJobs::registeredFileNames() const
{
    // The same order JobLog::states uses, so both match the panel's catalogue order.
    QStringList names;
    for (const QVariantList& row :
         sqlRows(databasePath(), QStringLiteral("SELECT file_name FROM sources ORDER BY sort_order, id")))
        names.append(row.value(0).toString());
    return names;
}

bool tst_WMolvaneJobs::waitForProgress(const WMolvaneWidget& aPanel, const QString& aFileName) const
{
    // Becomes true once a percentage for aFileName shows, meaning the run is under way; false
    // after cJobTimeout.
    return QTest::qWaitFor([&] { return progressPercent(statusText(aPanel), aFileName) >= 0; }, cJobTimeout);
}

// Jobs

void tst_WMolvaneJobs::filesRunOneAtATimeInTheOrderGiven()
{
    WMolvaneWidget panel(cacheDirectory(), nullptr);
    JobLog log(panel, databasePath());
    QSignalSpy ready(&panel, &WMolvaneWidget::sdfIndexReady);

    // b.sdf has 1234 records, so its report shows a thousands separator.
    const DropOutcome outcome =
        dropFiles(panel, {writeSdf("a.sdf", 3), writeSdf("b.sdf", 1234), writeSdf("c.sdf", 5)});
    QVERIFY(outcome.dropAccepted);
    // Only the first job started; the others wait without having been touched.
    QCOMPARE(sourceColumn("b.sdf", "status").toString(), QStringLiteral("queued"));
    QCOMPARE(sourceColumn("c.sdf", "status").toString(), QStringLiteral("queued"));

    // One report per dropped file.
    QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 3, cJobTimeout);
    // Each report comes before the next job starts, so the later files are still untouched then.
    const QStringList expected = {
        "start: Indexing a.sdf...",
        "ready 3: Indexed a.sdf: 3 molecules [a.sdf ready, b.sdf queued, c.sdf queued]",
        "start: Indexing b.sdf...",
        "ready 1237: Indexed b.sdf: 1,234 molecules [a.sdf ready, b.sdf ready, c.sdf queued]",
        "start: Indexing c.sdf...",
        "ready 1242: Indexed c.sdf: 5 molecules [a.sdf ready, b.sdf ready, c.sdf ready]",
    };
    QCOMPARE(log.entries.join(QLatin1Char('\n')), expected.join(QLatin1Char('\n')));
    // Reports name the panel's database path.
    QCOMPARE(ready.last().at(0).toString(), databasePath());
    QCOMPARE(summaryText(panel), QStringLiteral("3 of 3 SDF files - 1,242 molecules"));
    // b's own rows match its record count, not the total.
    QCOMPARE(moleculeRows(sourceColumn("b.sdf", "id").toLongLong()), 1234);
}

void tst_WMolvaneJobs::progressShowsFileNameAndPercent_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addRow("plain name") << QStringLiteral("large.sdf");
    // A name holding "%1" checks that the file name is not taken as a placeholder when the status
    // text is built; it must appear unchanged.
    QTest::addRow("name holding a placeholder") << QStringLiteral("100%1 large.sdf");
}

void tst_WMolvaneJobs::progressShowsFileNameAndPercent()
{
    QFETCH(QString, fileName);
    WMolvaneWidget panel(cacheDirectory(), nullptr);
    // A copy, so the file carries this row's name.
    QVERIFY(dropFiles(panel, {copyOfLargeFile(fileName)}).dropAccepted);
    // Read right after the drop returns, before any progress report: the text has no percentage
    // yet.
    QCOMPARE(statusText(panel), QStringLiteral("Indexing %1...").arg(fileName));
    QVERIFY2(waitForProgress(panel, fileName), qPrintable(statusText(panel)));
}

void tst_WMolvaneJobs::addingAnUnchangedSourceStartsNoJob()
{
    WMolvaneWidget panel(cacheDirectory(), nullptr);
    QSignalSpy ready(&panel, &WMolvaneWidget::sdfIndexReady);
    const QString path = writeSdf("a.sdf", 3);
    QVERIFY(dropFiles(panel, {path}).dropAccepted);
    QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 1, cJobTimeout);
    QString error;
    const qint64 sourceId = sourceColumn("a.sdf", "id").toLongLong();
    // Disabling the source directly in the index makes the second drop of the same unchanged file
    // a case of turning it back on, with no indexing.
    QVERIFY2(TSDFIndex::setSourceEnabled(cacheDirectory(), sourceId, false, &error), qPrintable(error));

    // Created after the first job, so it counts only what the second drop causes.
    QSignalSpy changed(&panel, &WMolvaneWidget::sourceSetChanged);
    QVERIFY(dropFiles(panel, {path}).dropAccepted);

    // A started job would have said so at once, with a second sourceSetChanged.
    QCOMPARE(changed.count(), 1);
    QVERIFY2(!statusText(panel).startsWith(QLatin1String("Indexing")), qPrintable(statusText(panel)));
    QCOMPARE(sourceColumn("a.sdf", "status").toString(), QStringLiteral("ready"));
    // The repeated drop re-enabled the source.
    QCOMPARE(sourceColumn("a.sdf", "enabled").toInt(), 1);
    QCOMPARE(summaryText(panel), QStringLiteral("1 of 1 SDF files - 3 molecules"));
    // Still only the first job's report.
    QCOMPARE(ready.count(), 1);
}

void tst_WMolvaneJobs::failedRun_data()
{
    // Two ways a run fails: the database refuses a row, or the file changes under the run.
    QTest::addColumn<bool>("changeFile");
    QTest::addRow("row refused by the database") << false;
    QTest::addRow("file changed during the run") << true;
}

void tst_WMolvaneJobs::failedRun()
{
    QFETCH(bool, changeFile);
    WMolvaneWidget panel(cacheDirectory(), nullptr);
    QSignalSpy ready(&panel, &WMolvaneWidget::sdfIndexReady);
    QString path;
    if (changeFile) {
        // The large file, so the run is still going when a record is appended to it.
        path = copyOfLargeFile(QStringLiteral("bad.sdf"));
    } else {
        path = filePath(QStringLiteral("bad.sdf"));
        QVERIFY(writeFile(path, sdfRecord("Fine") + sdfRecord("Poison") + sdfRecord("Fine too")));
        // The trigger goes in before the drop, so the run's insert of the middle record aborts
        // with "poison refused".
        QVERIFY(sqlExec(databasePath(), cRefusePoison));
    }

    QVERIFY(dropFiles(panel, {path}).dropAccepted);
    if (changeFile) {
        QVERIFY2(waitForProgress(panel, "bad.sdf"), qPrintable(statusText(panel)));
        QFile file(path);
        QVERIFY(file.open(QIODevice::Append));
        // Appending after a progress report changes the file mid-run, which the run is expected to
        // notice.
        QVERIFY(file.write(sdfRecord("Late")) > 0);
    }

    // Waits for the failure text, since a failed run emits no sdfIndexReady to wait on.
    QTRY_VERIFY_WITH_TIMEOUT(statusText(panel).startsWith(QLatin1String("Cannot index")), cJobTimeout);
    const QString stored = sourceColumn("bad.sdf", "error_message").toString();
    QVERIFY2(stored.contains(changeFile ? "SDF file changed while it was being indexed" : "poison refused"),
             qPrintable(stored));
    QCOMPARE(statusText(panel), QStringLiteral("Cannot index bad.sdf: ") + stored);
    QCOMPARE(sourceColumn("bad.sdf", "status").toString(), QStringLiteral("error"));
    // Even the "Fine" record inserted before the failure leaves no row.
    QCOMPARE(moleculeRows(sourceColumn("bad.sdf", "id").toLongLong()), 0);
    // A failed source still counts as one of one, but adds no molecules.
    QCOMPARE(summaryText(panel), QStringLiteral("1 of 1 SDF files - 0 molecules"));
    QCOMPARE(ready.count(), 0);
}

void tst_WMolvaneJobs::removingSourcesThroughTheDialog()
{
    WMolvaneWidget panel(cacheDirectory(), nullptr);
    JobLog log(panel, databasePath());
    QSignalSpy ready(&panel, &WMolvaneWidget::sdfIndexReady);
    // large.sdf runs first, while w1 and w2 wait behind it.
    QVERIFY(dropFiles(panel, {largeFile, writeSdf("w1.sdf", 2), writeSdf("w2.sdf", 4)})
                .dropAccepted);
    const qint64 runningId = sourceColumn("large.sdf", "id").toLongLong();
    const qint64 waitingId = sourceColumn("w1.sdf", "id").toLongLong();
    // Waiting for progress makes the removal hit a run that is under way.
    QVERIFY2(waitForProgress(panel, "large.sdf"), qPrintable(statusText(panel)));

    // The running job and one waiting job removed at once: the run is cancelled without a word,
    // the removed waiting job never starts, and the job after it does.
    qsizetype removedAt = 0;
    QVERIFY(withSourcesDialog(panel, [&](WSDFSourcesDialog& aDialog) {
        removeInDialog(aDialog, {runningId, waitingId});
        // removedAt is how many statuses had been seen at removal, so later checks look only at
        // what came after.
        removedAt = log.seen.size();
    }));
    QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 2, cJobTimeout);
    // The first report, total 0, comes from the removal, when no source is ready; the second is
    // w2's 4 molecules.
    QCOMPARE(ready.first(), (QVariantList{databasePath(), qint64(0)}));
    QCOMPARE(ready.last(), (QVariantList{databasePath(), qint64(4)}));
    QCOMPARE(statusText(panel), QStringLiteral("Indexed w2.sdf: 4 molecules"));
    QCOMPARE(log.entries.mid(log.entries.size() - 2),
             (QStringList{"start: Indexing w2.sdf...", "ready 4: Indexed w2.sdf: 4 molecules [w2.sdf ready]"}));
    // Nothing after the removal mentions large.sdf, so the cancelled run wrote no further status.
    for (const QString& text : log.seen.mid(removedAt))
        QVERIFY2(!text.contains(QLatin1String("large.sdf")), qPrintable(text));
    // w1.sdf never shows at all, because it was removed before it started.
    for (const QString& text : std::as_const(log.seen))
        QVERIFY2(!text.contains(QLatin1String("w1.sdf")), qPrintable(text));
    QCOMPARE(registeredFileNames(), QStringList{"w2.sdf"});
    // Neither removed source leaves molecule rows behind.
    QCOMPARE(moleculeRows(runningId), 0);
    QCOMPARE(moleculeRows(waitingId), 0);
}

void tst_WMolvaneJobs::runEndingWhileTheGuiThreadIsBusyIsReported()
{
    WMolvaneWidget panel(cacheDirectory(), nullptr);
    JobLog log(panel, databasePath());
    QVERIFY(dropFiles(panel, {writeSdf("a.sdf", 3)}).dropAccepted);
    // The run ends while the GUI thread does not return to its event loop, as during a long
    // drop; then another file comes.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(cJobTimeout));
    QVERIFY(dropFiles(panel, {writeSdf("b.sdf", 4)}).dropAccepted);

    QTRY_COMPARE_WITH_TIMEOUT(statusText(panel), QStringLiteral("Indexed b.sdf: 4 molecules"), cJobTimeout);
    const QStringList expected = {
        "start: Indexing a.sdf...",
        "ready 3: Indexed a.sdf: 3 molecules [a.sdf ready, b.sdf queued]",
        "start: Indexing b.sdf...",
        "ready 7: Indexed b.sdf: 4 molecules [a.sdf ready, b.sdf ready]",
    };
    QCOMPARE(log.entries.join(QLatin1Char('\n')), expected.join(QLatin1Char('\n')));
}

void tst_WMolvaneJobs::endOfAFailedRun_data()
{
    QTest::addColumn<bool>("cancelled");
    QTest::addColumn<QString>("status");
    QTest::addRow("failed") << false
                            << QStringLiteral("Cannot index gone.sdf: SDF file changed while it was being indexed");
    // Its source was removed after the failure and before the run looked at its cancel flag: the
    // run ends as a cancelled one, without a word about a source the user has just removed. The
    // status line keeps what the recount wrote.
    QTest::addRow("failed, then cancelled") << true << QStringLiteral("Drop one or more SDF files here.");
}

void tst_WMolvaneJobs::endOfAFailedRun()
{
    QFETCH(bool, cancelled);
    QFETCH(QString, status);
    WMolvaneWidget panel(cacheDirectory(), nullptr);
    QSignalSpy ready(&panel, &WMolvaneWidget::sdfIndexReady);
    QSignalSpy changed(&panel, &WMolvaneWidget::sourceSetChanged);
    // A hand-built result: source id 1, a path to a file that does not exist, and the message a
    // changed file produces.
    TSDFIndexResult result;
    result.sourceId = 1;
    result.filePath = filePath(QStringLiteral("gone.sdf"));
    result.databasePath = databasePath();
    result.errorMessage = QStringLiteral("SDF file changed while it was being indexed");
    result.cancelled = cancelled;

    // No run can be timed to fail just before its source goes, so the panel's job watcher is
    // handed a run that ended so, as it reports the end of any run.
    auto* watcher = static_cast<QFutureWatcher<TSDFIndexResult>*>(panel.findChild<QFutureWatcherBase*>());
    QVERIFY(watcher);
    // A ready future makes the watcher report finished through the event loop, so the panel treats
    // it as the end of a run.
    watcher->setFuture(QtFuture::makeReadyFuture(result));

    // The single sourceSetChanged marks the panel's handling of the end; then the status is
    // compared and no report must have come.
    QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 1, cJobTimeout);
    QCOMPARE(statusText(panel), status);
    QCOMPARE(ready.count(), 0);
}

// While a job runs the status line is the jobs', and a display writes nothing there; a search
// that fails is still said there, and stays until the job's next report.
void tst_WMolvaneJobs::failedSearchWhileAJobRuns()
{
    // A work folder given relative to the current folder: once the current folder moves, every
    // new connection of the GUI thread fails, while the running job keeps the one it opened.
    const QString relativeCache = QStringLiteral("cache");
    const QString startFolder = QDir::currentPath();
    // The guard restores the current folder however the test leaves, so later tests resolve paths
    // as before.
    const auto restoreFolder = qScopeGuard([&] { QDir::setCurrent(startFolder); });
    QVERIFY(QDir::setCurrent(dir->path()));
    // "cache" resolves against the test directory while it is current.
    WMolvaneWidget panel(relativeCache, nullptr);
    QVERIFY(dropFiles(panel, {largeFile}).dropAccepted);
    QVERIFY2(waitForProgress(panel, "large.sdf"), qPrintable(statusText(panel)));
    QTemporaryDir elsewhere;
    // With the current folder moved, "cache" now resolves somewhere else for any new connection.
    QVERIFY(QDir::setCurrent(elsewhere.path()));
    const QString searchText = QStringLiteral("Large 1");
    QString error;
    // Confirms that a search from this thread now fails, and captures the exact error the panel
    // should show.
    QVERIFY(TSDFIndex::matchingMolecules(relativeCache, searchText, &error).isEmpty());
    QVERIFY(!error.isEmpty());

    auto* search = panel.findChild<QLineEdit*>(QStringLiteral("Molvane.SearchEdit"));
    search->setText(searchText);
    // Return starts the search, which fails the same way.
    QTest::keyClick(search, Qt::Key_Return);

    // The failure is shown even though a job owns the status line.
    QCOMPARE(statusText(panel), QStringLiteral("Cannot search the SDF index: ") + error);
    // An empty result gives a count of "of 0" and the view's no-match message.
    QCOMPARE(label(panel, "Molvane.MoleculeCountLabel")->text(), QStringLiteral("of 0"));
    auto* view = dynamic_cast<WSDFMoleculeView*>(panel.findChild<QWidget*>(QStringLiteral("Molvane.MoleculeView")));
    QVERIFY(view);
    QCOMPARE(view->message, QStringLiteral("No molecules match the search."));
    // The job went on with its own connection and reports again.
    QVERIFY(QDir::setCurrent(dir->path()));
    QTRY_VERIFY2_WITH_TIMEOUT(progressPercent(statusText(panel), "large.sdf") >= 0
                                  || statusText(panel) == QLatin1String("Indexed large.sdf: 160,000 molecules"),
                              qPrintable(statusText(panel)), cJobTimeout);
}

void tst_WMolvaneJobs::summaryLine()
{
    WMolvaneWidget panel(cacheDirectory(), nullptr);
    QCOMPARE(summaryText(panel), QStringLiteral("No SDF files"));
    QSignalSpy ready(&panel, &WMolvaneWidget::sdfIndexReady);
    // The trigger makes failing.sdf's run fail, so only two reports arrive.
    QVERIFY(sqlExec(databasePath(), cRefusePoison));
    const QString failing = filePath(QStringLiteral("failing.sdf"));
    QVERIFY(writeFile(failing, sdfRecord("Poison")));
    QVERIFY(dropFiles(panel, {writeSdf("ten.sdf", 10), failing, writeSdf("five.sdf", 5)}).dropAccepted);
    QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 2, cJobTimeout);
    // The failed source counts in both numbers, and the molecules are 10 + 5.
    QCOMPARE(summaryText(panel), QStringLiteral("3 of 3 SDF files - 15 molecules"));

    QVERIFY(withSourcesDialog(panel, [&](WSDFSourcesDialog& aDialog) {
        QAbstractItemModel* model = aDialog.findChild<QListView*>(QStringLiteral("fSourcesView"))->model();
        const qint64 sourceId = sourceColumn("five.sdf", "id").toLongLong();
        // Unchecking five.sdf in the dialog disables it: 2 of 3 and 10 molecules, plus a report
        // with total 10 but no new job.
        model->setData(sourceRow(aDialog, sourceId), Qt::Unchecked, Qt::CheckStateRole);
    }));
    QCOMPARE(summaryText(panel), QStringLiteral("2 of 3 SDF files - 10 molecules"));
    QCOMPARE(ready.count(), 3);
    QCOMPARE(ready.last(), (QVariantList{databasePath(), qint64(10)}));

    QList<qint64> all;
    // Every source id, the failed one included, so the dialog removes them all.
    for (const QVariantList& row : sqlRows(databasePath(), "SELECT id FROM sources"))
        all.append(row.value(0).toLongLong());
    QVERIFY(withSourcesDialog(panel, [&](WSDFSourcesDialog& aDialog) { removeInDialog(aDialog, all); }));
    QCOMPARE(summaryText(panel), QStringLiteral("No SDF files"));
    QCOMPARE(ready.count(), 4);
    // Removing everything reports total 0 and brings back "No SDF files".
    QCOMPARE(ready.last(), (QVariantList{databasePath(), qint64(0)}));
}

void tst_WMolvaneJobs::startUpWithDeletedSource_data()
{
    QTest::addColumn<QStringList>("deleted");
    QTest::addColumn<bool>("otherWork");
    QTest::addColumn<QString>("status");
    // Each missing file gets its own "<name>: SDF file not found" line, joined by newlines in
    // catalogue order. Alone, the recount's text replaces them. "Lost.SDF" has an upper-case
    // suffix.
    QTest::addRow("beside other work") << QStringList{"gone.sdf"} << true << "gone.sdf: SDF file not found";
    QTest::addRow("two beside other work") << QStringList{"gone.sdf", "Lost.SDF"} << true
                                           << "gone.sdf: SDF file not found\nLost.SDF: SDF file not found";
    QTest::addRow("alone") << QStringList{"gone.sdf"} << false << "No molecules to display.";
}

void tst_WMolvaneJobs::startUpWithDeletedSource()
{
    QFETCH(QStringList, deleted);
    QFETCH(bool, otherWork);
    QFETCH(QString, status);
    QString error;
    // The index is set up and sources registered before any panel exists, as an earlier session
    // would leave them.
    QVERIFY2(TSDFIndex::initialize(cacheDirectory(), &error), qPrintable(error));
    for (const QString& name : deleted) {
        QVERIFY(TSDFIndex::addSource(writeSdf(name, 1), cacheDirectory(), true).errorMessage.isEmpty());
        // Deleting the file after registration leaves a source whose file is gone at start-up.
        QVERIFY(QFile::remove(filePath(name)));
    }
    // Large enough that its job still runs when the constructor recounts.
    if (otherWork)
        QVERIFY(TSDFIndex::addSource(writeSdf("ok.sdf", 20000), cacheDirectory(), true).errorMessage.isEmpty());

    // The status is read right after construction, with no event processing in between.
    WMolvaneWidget panel(cacheDirectory(), nullptr);
    QSignalSpy ready(&panel, &WMolvaneWidget::sdfIndexReady);
    // With a job running, the lines stay until the job says more; without, the recount replaces them.
    QCOMPARE(statusText(panel), status);
    for (const QString& name : deleted) {
        // Each missing source is marked as an error with the not-found message.
        QCOMPARE(sourceColumn(name, "status").toString(), QStringLiteral("error"));
        QCOMPARE(sourceColumn(name, "error_message").toString(), QStringLiteral("SDF file not found"));
    }
    if (!otherWork)
        return;
    QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 1, cJobTimeout);
    QCOMPARE(statusText(panel), QStringLiteral("Indexed ok.sdf: 20,000 molecules"));
    QCOMPARE(ready.last().at(1).toLongLong(), qint64(20000));
}

void tst_WMolvaneJobs::startUpIndexesInterruptedSourcesAgain_data()
{
    QTest::addColumn<QString>("leftOver");
    QTest::addRow("indexing") << QStringLiteral("indexing");
    QTest::addRow("queued") << QStringLiteral("queued");
}

void tst_WMolvaneJobs::startUpIndexesInterruptedSourcesAgain()
{
    QFETCH(QString, leftOver);
    QString error;
    QVERIFY2(TSDFIndex::initialize(cacheDirectory(), &error), qPrintable(error));
    const qint64 id = TSDFIndex::addSource(writeSdf("x.sdf", 7), cacheDirectory(), true).sourceId;
    // A positive id means registration succeeded.
    QVERIFY(id > 0);
    // What an earlier run left behind: the state word and a few rows of the interrupted run.
    const QString leave = QStringLiteral("UPDATE sources SET status='%1' WHERE id=%2");
    // The state word an interrupted run leaves behind.
    QVERIFY(sqlExec(databasePath(), leave.arg(leftOver).arg(id)));
    const QString staleRow =
        QStringLiteral("INSERT INTO molecules VALUES (%1, %2, 0, 1, 'stale', x'00000000', 'stale')");
    for (int number = 1; number <= 2; ++number)
        QVERIFY(sqlExec(databasePath(), staleRow.arg(id).arg(number)));

    // Constructing the panel is expected to find the interrupted source and index it again on its
    // own.
    WMolvaneWidget panel(cacheDirectory(), nullptr);
    QSignalSpy ready(&panel, &WMolvaneWidget::sdfIndexReady);
    QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 1, cJobTimeout);
    QCOMPARE(statusText(panel), QStringLiteral("Indexed x.sdf: 7 molecules"));
    QCOMPARE(sourceColumn("x.sdf", "status").toString(), QStringLiteral("ready"));
    QCOMPARE(sourceColumn("x.sdf", "molecule_count").toInt(), 7);
    // Exactly 7 rows and none titled "stale": the old rows were replaced, not added to.
    QCOMPARE(moleculeRows(id), 7);
    QCOMPARE(sqlValue(databasePath(), "SELECT COUNT(*) FROM molecules WHERE title='stale'").toInt(), 0);
}

void tst_WMolvaneJobs::destroyedDuringLongRun()
{
    // Held by pointer so the panel can be destroyed while large.sdf is still indexing.
    auto panel = std::make_unique<WMolvaneWidget>(cacheDirectory(), nullptr);
    JobLog log(*panel, databasePath());
    QVERIFY(dropFiles(*panel, {largeFile, writeSdf("waiting.sdf", 2)}).dropAccepted);
    const qint64 largeId = sourceColumn("large.sdf", "id").toLongLong();
    QVERIFY2(waitForProgress(*panel, "large.sdf"), qPrintable(statusText(*panel)));

    panel.reset();

    // The destructor returned only after the worker had left the source as a cancelled run does.
    QCOMPARE(sourceColumn("large.sdf", "status").toString(), QStringLiteral("pending"));
    QCOMPARE(sourceColumn("large.sdf", "error_message").toString(), QString(""));
    QCOMPARE(moleculeRows(largeId), 0);
    // The waiting source never started and stays queued.
    QCOMPARE(sourceColumn("waiting.sdf", "status").toString(), QStringLiteral("queued"));
    // A snapshot of what was seen before flushing events.
    const QStringList seen = log.seen;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // No status text reached the log after destruction, so nothing was delivered late.
    QCOMPARE(log.seen, seen);
    // Once the pool is drained, large.sdf is still pending, so no worker changed it afterwards.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(cJobTimeout));
    QCOMPARE(sourceColumn("large.sdf", "status").toString(), QStringLiteral("pending"));
}

// File drops

void tst_WMolvaneJobs::dropRegistersUsableFiles_data()
{
    // Entries: a name ending in '/' is a folder, one with a scheme a remote URL, others files.
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("registered");
    // Registration keeps the drop order, whatever the names.
    QTest::addRow("two files in order") << QStringList{"a.SDF", "b.sdf"} << QStringList{"a.SDF", "b.sdf"};
    QTest::addRow("reverse order") << QStringList{"b.sdf", "a.SDF"} << QStringList{"b.sdf", "a.SDF"};
    QTest::addRow("text file beside an SDF file") << QStringList{"notes.txt", "c.sdf"} << QStringList{"c.sdf"};
    QTest::addRow("folder named like an SDF file") << QStringList{"x.sdf/", "d.sdf"} << QStringList{"d.sdf"};
    // A compressed file ends in ".gz", not ".sdf", so it is skipped.
    QTest::addRow("compressed SDF file") << QStringList{"data.sdf.gz", "e.sdf"} << QStringList{"e.sdf"};
    // Only the last suffix counts: "a.tar.sdf" is taken as an SDF file.
    QTest::addRow("two suffixes ending in sdf") << QStringList{"a.tar.sdf"} << QStringList{"a.tar.sdf"};
    QTest::addRow("remote URL") << QStringList{"https://example.org/remote.sdf", "f.sdf"} << QStringList{"f.sdf"};
    // The same file dropped twice registers once.
    QTest::addRow("same file twice") << QStringList{"g.sdf", "g.sdf"} << QStringList{"g.sdf"};
    // With no usable entry, the drop is refused altogether.
    QTest::addRow("nothing usable") << QStringList{"notes.txt", "x.sdf/", "data.sdf.gz",
                                                   "https://example.org/remote.sdf", "noext"}
                                    << QStringList{};
}

void tst_WMolvaneJobs::dropRegistersUsableFiles()
{
    QFETCH(QStringList, entries);
    QFETCH(QStringList, registered);
    QList<QUrl> urls;
    for (const QString& entry : entries) {
        // Entries with a scheme are passed as URLs exactly as written.
        if (entry.contains(QLatin1String("://"))) {
            urls.append(QUrl(entry));
        } else if (entry.endsWith(QLatin1Char('/'))) {
            // The folder is created and its URL drops the trailing slash, so only its kind sets it
            // apart from an SDF file of that name.
            QVERIFY(QDir().mkpath(filePath(entry)));
            urls.append(QUrl::fromLocalFile(filePath(entry.chopped(1))));
        } else {
            // Every file entry gets real SDF content, notes.txt included, so any rejection rests
            // on the name and not the content.
            urls.append(QUrl::fromLocalFile(writeSdf(entry, 2)));
        }
    }
    WMolvaneWidget panel(cacheDirectory(), nullptr);
    QSignalSpy changed(&panel, &WMolvaneWidget::sourceSetChanged);
    QSignalSpy ready(&panel, &WMolvaneWidget::sdfIndexReady);

    const DropOutcome outcome = dropUrls(panel, urls);

    const bool usable = !registered.isEmpty();
    // Enter and drop are accepted only when at least one entry registers.
    QCOMPARE(outcome.enterAccepted, usable);
    QCOMPARE(outcome.dropAccepted, usable);
    if (usable)
        QCOMPARE(outcome.dropAction, Qt::CopyAction);
    QCOMPARE(registeredFileNames(), registered);
    for (const QString& name : std::as_const(registered))
        QCOMPARE(sourceColumn(name, "path").toString(), QFileInfo(filePath(name)).canonicalFilePath());
    if (!usable) {
        // A refused drop changes nothing.
        QCOMPARE(changed.count(), 0);
        return;
    }
    // One job per registered file: after the last report no further job starts.
    QTRY_COMPARE_WITH_TIMEOUT(ready.count(), registered.size(), cJobTimeout);
    // The last report names the last registered file; with 2 molecules each, the summary is n of n
    // and 2n molecules.
    QCOMPARE(statusText(panel), QStringLiteral("Indexed %1: 2 molecules").arg(registered.last()));
    QCOMPARE(summaryText(panel), QStringLiteral("%1 of %1 SDF files - %2 molecules")
                                     .arg(registered.size())
                                     .arg(2 * registered.size()));
}

void tst_WMolvaneJobs::fileDeletedBetweenEntryAndDrop_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("registered");
    QTest::addRow("one of two deleted") << QStringList{"kept.sdf", "gone.sdf"} << QStringList{"kept.sdf"};
    QTest::addRow("the only file deleted") << QStringList{"gone.sdf"} << QStringList{};
}

void tst_WMolvaneJobs::fileDeletedBetweenEntryAndDrop()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, registered);
    QStringList paths;
    for (const QString& name : files)
        paths.append(writeSdf(name, 1));
    QList<QUrl> urls;
    for (const QString& path : std::as_const(paths))
        urls.append(QUrl::fromLocalFile(path));
    WMolvaneWidget panel(cacheDirectory(), nullptr);
    QSignalSpy changed(&panel, &WMolvaneWidget::sourceSetChanged);

    // The deletion runs between entry and drop, so the entry still sees the file but the drop does
    // not find it.
    const DropOutcome outcome = dropUrls(panel, urls, [&] { QFile::remove(filePath("gone.sdf")); });

    // The entry is accepted because every file existed at that point.
    QVERIFY(outcome.enterAccepted);
    QCOMPARE(outcome.dropAccepted, !registered.isEmpty());
    QCOMPARE(registeredFileNames(), registered);
    // sourceSetChanged fires only when something was registered.
    QCOMPARE(changed.isEmpty(), registered.isEmpty());
    // Nothing was said about the vanished file.
    QVERIFY2(!statusText(panel).contains(QLatin1String("gone.sdf")), qPrintable(statusText(panel)));
}

void tst_WMolvaneJobs::dropOfAFileThatCannotBeRegistered_data()
{
    QTest::addColumn<bool>("besideAnother");
    QTest::addRow("beside a file that registers") << true;
    QTest::addRow("alone") << false;
}

void tst_WMolvaneJobs::dropOfAFileThatCannotBeRegistered()
{
    QFETCH(bool, besideAnother);
    WMolvaneWidget panel(cacheDirectory(), nullptr);
    QSignalSpy ready(&panel, &WMolvaneWidget::sdfIndexReady);
    // The trigger makes the sources insert for refused.sdf abort with "registration refused".
    QVERIFY(sqlExec(databasePath(), "CREATE TRIGGER refuse_source BEFORE INSERT ON sources WHEN NEW.file_name = "
                                    "'refused.sdf' BEGIN SELECT RAISE(ABORT, 'registration refused'); END"));
    QStringList paths = {writeSdf("refused.sdf", 1)};
    if (besideAnother)
        paths.append(writeSdf("fine.sdf", 20000));

    QVERIFY(dropFiles(panel, paths).dropAccepted);

    // The line comes after the recount, so it is what the status line shows, job or not.
    const QString status = statusText(panel);
    // A single line naming the refused file and the database's message.
    QVERIFY2(status.startsWith(QLatin1String("refused.sdf: registration refused")), qPrintable(status));
    QVERIFY2(!status.contains(QLatin1Char('\n')), qPrintable(status));
    // The refused file is absent from the catalogue.
    QCOMPARE(registeredFileNames(), besideAnother ? QStringList{"fine.sdf"} : QStringList{});
    if (!besideAnother)
        return;
    QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 1, cJobTimeout);
    QCOMPARE(statusText(panel), QStringLiteral("Indexed fine.sdf: 20,000 molecules"));
}

// QTEST_MAIN creates the application object and runs every test slot; the moc include supplies the
// meta-object code for Q_OBJECT.
QTEST_MAIN(tst_WMolvaneJobs)
#include "tst_wmolvanejobs.moc"
