/*
 * Drives the panel through its drop handling so that it indexes a large SDF file in the
 * background, and meanwhile keeps writing to the same index from the GUI thread on a 20 ms timer:
 * toggling enabled flags, reordering sources, registering a known file again, and once registering
 * one file directly and dropping another. The rows of the two small sources are captured before
 * the run, and the outcome of each write goes into a WriteTally. Once the large source is neither
 * indexing nor queued, the test checks that its run finished complete, that the database passes
 * SQLite's integrity and foreign key checks, and that the other sources and the last accepted
 * flags and order survived. rowsFor and column read the database file directly through the test
 * support helpers.
 */
#include "wmolvanewidget.h"

#include "testsupport.h"
#include "tsdfindex.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QLocale>
#include <QMimeData>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <memory>

using namespace TestSupport;

namespace {

// Milliseconds, two minutes, allowed to each wait on an indexing run or a status change.
constexpr int cRunTimeout = 120000;
// About 60 MB: the run lasts for several rounds of writes from the GUI thread.
constexpr int cLargeRecordCount = 160000;
// rowsFor fills %1 with the source ids; the ORDER BY turns the rows into a stable list, so
// comparing a capture taken before the run with one taken after shows any row lost, added or
// changed.
const QString cMoleculeRows = QStringLiteral("SELECT source_id, molecule_no, offset, length, title, hex(tags), "
                                             "search_text FROM molecules WHERE source_id IN (%1) "
                                             "ORDER BY source_id, molecule_no");
// Every column of those sources except the two that the writes under test change.
const QString cSourceRows = QStringLiteral("SELECT id, path, path_key, file_name, source_size, source_mtime_ms, "
                                           "molecule_count, status, error_message FROM sources WHERE id IN (%1) "
                                           "ORDER BY id");

// Builds aCount records titled aTitle plus a 1-based number, each carrying the tags No and Source;
// for aCount 2 and "first" the titles are "first1" and "first2".
QByteArray numberedRecords(int aCount, const QString& aTitle)
{
    QByteArray bytes;
    for (int number = 1; number <= aCount; ++number)
        bytes += sdfRecord(aTitle + QString::number(number), {{"No", QString::number(number)}, {"Source", aTitle}});
    return bytes;
}

// The outcome of every write the GUI thread makes while the run goes on. Each write waits for
// the run's next commit, so none may fail: not even with SQLite's busy text, which a write refused
// at once and one that waited in vain would both report.
struct WriteTally
{
    // A failure is kept as "what: error", e.g. a refused reorder with error text E becomes "order:
    // E"; all of them are joined into the final failure message.
    void note(bool aSucceeded, const QString& aError, const char* aWhat)
    {
        if (aSucceeded)
            ++succeeded;
        else
            unexpected.append(QLatin1String(aWhat) + QStringLiteral(": ") + aError);
    }

    // succeeded counts writes that returned success; longestRound is the slowest timer round in
    // milliseconds and is only logged.
    int succeeded = 0;
    qint64 longestRound = 0;
    QStringList unexpected;
};

} // namespace

// Each test works in a fresh temporary folder whose cache subfolder holds the index database that
// the panel and the direct reads share.
class tst_WMolvaneStress : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void guiWritesWhileALargeFileIsIndexed();

private:
    QString cacheDirectory() const { return dir->filePath(QStringLiteral("cache")); }
    QString databasePath() const { return QDir(cacheDirectory()).filePath(QStringLiteral("molvane.sqlite")); }
    QString writeSdf(const QString& aName, int aRecordCount) const;
    // The rows of aQuery, in which %1 stands for the source ids as an SQL list.
    QList<QVariantList> rowsFor(const QString& aQuery, const QList<qint64>& aSourceIds) const;
    // aColumn is pasted into the SQL text as it stands, so it must be a plain column name of
    // sources.
    QVariant column(qint64 aSourceId, const char* aColumn) const;

    // Replaced by init for each test; destroying it removes the whole folder.
    std::unique_ptr<QTemporaryDir> dir;
};

void tst_WMolvaneStress::initTestCase()
{
    // Test mode keeps QSettings and the standard paths apart from the user's own, and the fixed
    // locale makes texts with numbers comparable as literals.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("MolvaneTests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_wmolvanestress"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void tst_WMolvaneStress::init()
{
    // Cleared so that no search text or saved position from an earlier run changes what the panel
    // does.
    QSettings().clear();
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
}

QString tst_WMolvaneStress::writeSdf(const QString& aName, int aRecordCount) const
{
    // The title prefix is the file's base name, so "first.sdf" with 2500 records holds "first1" to
    // "first2500".
    const QString path = dir->filePath(aName);
    writeFile(path, numberedRecords(aRecordCount, QFileInfo(aName).baseName()));
    return path;
}

QList<QVariantList> tst_WMolvaneStress::rowsFor(const QString& aQuery, const QList<qint64>& aSourceIds) const
{
    QStringList ids;
    for (const qint64 id : aSourceIds)
        ids.append(QString::number(id));
    // The ids are joined with commas, e.g. {3, 7} gives "IN (3,7)".
    return sqlRows(databasePath(), aQuery.arg(ids.join(QLatin1Char(','))));
}

QVariant tst_WMolvaneStress::column(qint64 aSourceId, const char* aColumn) const
{
    return sqlValue(databasePath(),
                    QStringLiteral("SELECT %1 FROM sources WHERE id=%2").arg(QLatin1String(aColumn)).arg(aSourceId));
}

void tst_WMolvaneStress::guiWritesWhileALargeFileIsIndexed()
{
    // first and second together hold 2500 + 20 = 2520 molecules, the row count checked once both
    // are indexed.
    const QString first = writeSdf("first.sdf", 2500);
    const QString second = writeSdf("second.sdf", 20);
    const QString large = writeSdf("large.sdf", cLargeRecordCount);
    const QString added = writeSdf("added.sdf", 30);
    const QString unseen = writeSdf("unseen.sdf", 5);
    WMolvaneWidget panel(cacheDirectory(), nullptr);
    auto* status = panel.findChild<QLabel*>(QStringLiteral("Molvane.StatusLabel"));
    // Counts sdfIndexReady emissions; the first wait expects two, after first and second are
    // dropped together.
    QSignalSpy ready(&panel, &WMolvaneWidget::sdfIndexReady);

    // Simulates a drag of local files: the enter event is sent before the drop, as in a real drag,
    // and both are delivered synchronously with the same mime data.
    const auto drop = [&panel](const QStringList& aPaths) {
        QList<QUrl> urls;
        for (const QString& path : aPaths)
            urls.append(QUrl::fromLocalFile(path));
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&panel, &enter);
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&panel, &drop);
    };
    drop({first, second});
    QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 2, cRunTimeout);
    const QList<TSDFSource> before = TSDFIndex::sources(cacheDirectory(), nullptr);
    QCOMPARE(before.size(), 2);
    const QList<qint64> others = {before.at(0).id, before.at(1).id};
    const QList<QVariantList> otherRows = rowsFor(cMoleculeRows, others);
    const QList<QVariantList> otherSources = rowsFor(cSourceRows, others);
    QCOMPARE(otherRows.size(), 2520);

    // The id is read as soon as the drop returns, so the drop must already have registered the
    // source; the status check then confirms its run has begun, looking only at the prefix.
    drop({large});
    const qint64 largeId = sqlValue(databasePath(), "SELECT id FROM sources WHERE file_name='large.sdf'").toLongLong();
    QTRY_VERIFY_WITH_TIMEOUT(status->text().startsWith(QLatin1String("Indexing large.sdf... ")), cRunTimeout);

    // Rounds of writes, paced by a timer, until the run has ended: enabling and disabling the
    // other sources, reordering all of them, registering a known file again, and once a new file
    // registered behind the panel's back and another one dropped on it.
    WriteTally tally;
    // Each round rotates this list by one, e.g. {a, b, L} becomes {b, L, a}, and writes the whole
    // list as the new order.
    QList<qint64> order = {others.at(0), others.at(1), largeId};
    // Updated only after a successful write, so the final check compares against the order the
    // database last accepted.
    QList<qint64> lastStoredOrder;
    // Mirrors the enabled flags of the two small sources as last written; both start enabled.
    QList<bool> enabled = {true, true};
    int round = 0;
    int roundsWhileIndexing = 0;
    qint64 addedId = 0;
    qint64 unseenId = 0;
    // The timer fires from the event loop that the QTRY waits below keep spinning, so every round
    // runs on the GUI thread while indexing goes on elsewhere.
    QTimer rounds;
    rounds.setInterval(20);
    connect(&rounds, &QTimer::timeout, this, [&] {
        // Counts rounds begun while the large source is still indexing; at least one is required,
        // to show that the writes overlapped the run.
        if (column(largeId, "status").toString() == QLatin1String("indexing"))
            ++roundsWhileIndexing;
        QElapsedTimer clock;
        clock.start();
        // The guard records the round's duration on every exit, the early return after the first
        // round included.
        const auto timed = qScopeGuard([&] { tally.longestRound = std::max(tally.longestRound, clock.elapsed()); });
        // Even rounds toggle the first small source and odd rounds the second.
        const int which = round % 2;
        QString error;
        const bool enable = !enabled.at(which);
        const bool toggled = TSDFIndex::setSourceEnabled(cacheDirectory(), others.at(which), enable, &error);
        tally.note(toggled, error, "enable");
        if (toggled)
            enabled[which] = enable;

        std::rotate(order.begin(), order.begin() + 1, order.end());
        error.clear();
        const bool ordered = TSDFIndex::setSourceOrder(cacheDirectory(), order, &error);
        tally.note(ordered, error, "order");
        if (ordered)
            lastStoredOrder = order;

        // second.sdf is already indexed and unchanged, so registering it again must report no need
        // for indexing.
        const TSDFAddSourceResult again = TSDFIndex::addSource(second, cacheDirectory(), false);
        tally.note(again.errorMessage.isEmpty(), again.errorMessage, "register");
        if (again.errorMessage.isEmpty() && again.needsIndexing)
            tally.unexpected.append(QStringLiteral("an unchanged ready file asked to be indexed again"));

        // Only the first round, where round is still 0, goes on; round is incremented in every
        // round either way.
        if (round++ > 0)
            return;
        // Registered through the index directly rather than through the panel; its id is kept for
        // the check at the end.
        const TSDFAddSourceResult registered = TSDFIndex::addSource(unseen, cacheDirectory(), true);
        tally.note(registered.errorMessage.isEmpty(), registered.errorMessage, "register new");
        unseenId = registered.sourceId;
        drop({added});
        // A positive id means the drop registered added.sdf, which then joins the order written by
        // later rounds; otherwise the status text is tallied as the drop's failure.
        addedId = sqlValue(databasePath(), "SELECT id FROM sources WHERE file_name='added.sdf'").toLongLong();
        if (addedId > 0)
            order.append(addedId);
        else
            tally.note(false, status->text(), "drop");
    });
    rounds.start();
    QTRY_VERIFY_WITH_TIMEOUT(column(largeId, "status").toString() != QLatin1String("indexing")
                                 && column(largeId, "status").toString() != QLatin1String("queued"),
                             cRunTimeout);
    // Stopped before the checks so that no later write changes what they read.
    rounds.stop();
    // added.sdf was dropped during the run and gets its own job; the checks below read the
    // database only once it is ready.
    if (addedId > 0)
        QTRY_COMPARE_WITH_TIMEOUT(column(addedId, "status").toString(), QStringLiteral("ready"), cRunTimeout);

    qInfo("%d rounds, %d begun while indexing, the longest took %lld ms; %d writes succeeded", round,
          roundsWhileIndexing, tally.longestRound, tally.succeeded);
    QVERIFY2(tally.unexpected.isEmpty(), qPrintable(tally.unexpected.join(QLatin1Char('\n'))));
    QVERIFY2(roundsWhileIndexing > 0, "the run ended before the GUI thread wrote anything");
    QVERIFY(tally.succeeded > 0);

    // The run ended as if it had been alone.
    QCOMPARE(column(largeId, "status").toString(), QStringLiteral("ready"));
    // "ready" alone is not enough: the run must also have left no error text and a count equal to
    // the records written.
    QCOMPARE(column(largeId, "error_message").toString(), QString(""));
    QCOMPARE(column(largeId, "molecule_count").toInt(), cLargeRecordCount);
    QCOMPARE(rowsFor(cMoleculeRows, {largeId}).size(), cLargeRecordCount);
    // The integrity check returns the single row "ok" when SQLite finds no damage.
    QCOMPARE(sqlValue(databasePath(), "PRAGMA integrity_check").toString(), QStringLiteral("ok"));
    QCOMPARE(sqlRows(databasePath(), "PRAGMA foreign_key_check").size(), 0);

    // Nothing else was lost: the other sources keep their rows and their state, and the enabled
    // flags and the order are those of the last write that succeeded.
    QCOMPARE(rowsFor(cMoleculeRows, others), otherRows);
    QCOMPARE(rowsFor(cSourceRows, others), otherSources);
    QCOMPARE(column(others.at(0), "enabled").toBool(), enabled.at(0));
    QCOMPARE(column(others.at(1), "enabled").toBool(), enabled.at(1));
    // The file registered behind the panel's back has no job: it waits as it was left.
    if (unseenId > 0) {
        QCOMPARE(column(unseenId, "status").toString(), QStringLiteral("queued"));
        QCOMPARE(rowsFor(cMoleculeRows, {unseenId}).size(), 0);
    }
    if (!lastStoredOrder.isEmpty()) {
        QList<qint64> stored;
        // Ids absent from the last stored order, such as unseen.sdf, are skipped, so only the
        // relative order of the reordered sources is compared.
        for (const QVariantList& row : sqlRows(databasePath(), "SELECT id FROM sources ORDER BY sort_order, id")) {
            if (lastStoredOrder.contains(row.value(0).toLongLong()))
                stored.append(row.value(0).toLongLong());
        }
        QCOMPARE(stored, lastStoredOrder);
    }
}

QTEST_MAIN(tst_WMolvaneStress)
#include "tst_wmolvanestress.moc"
