// Indexing throughput and memory of TSDFIndex::indexSource, set against what the same work costs
// when done by Qt alone: one buffered line-by-line read of the file, and inserting rows of the same
// shape through QSqlQuery into a fresh database with the same schema and settings.
//
// Every measurement runs on a warm page cache. Indexing runs in child processes so that each
// run's peak resident memory is its own.

#include "benchsupport.h"
#include "tsdfgenerator.h"
#include "tsdfindex.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <memory>

namespace {

// Seed of every generator in this program; referenceRows uses the same seed and record size as the
// file generation in main, so its rows reproduce the file's first records.
constexpr quint32 cSeed = 20261216;
// Size of the large file in a full run; the small file gets a tenth of it by integer division, 22
// MiB here, or 2 MiB from cQuickMiB with --quick.
constexpr qint64 cLargeMiB = 220;
constexpr qint64 cQuickMiB = 20;
// The reported times are medians over these rounds; with 5 rounds, the third value of each sorted
// list is the one that counts.
constexpr int cRounds = 5;
// Distinct rows that insertRows cycles through: row 1001 reuses the content of row 1, with its own
// molecule number and offset.
constexpr int cRowPoolSize = 1000;
constexpr int cRowsPerTransaction = 1000;
// Pass threshold for the median indexing time divided by reading plus inserting: indexing may take
// at most one and a half times the two references together.
constexpr double cTargetRatio = 1.5;
// Pass threshold for how much more peak memory indexing the large file may take than indexing the
// small one; taking the difference cancels what the process and its libraries hold whatever the
// file size.
constexpr double cMemoryLimitMiB = 30;

// The row of one record as the indexer stores it, built from the generator's parts.
struct TReferenceRow
{
    QString title;
    QByteArray tags;
    QString searchText;
    // Byte size of the generated record; insertRows also advances the running offset by it.
    qint64 length = 0;
};

// What one indexing child reports, parsed back by runIndexing; a key missing from the child's
// output parses as 0.
struct TIndexingRun
{
    double seconds = 0;
    qint64 records = 0;
    qint64 peakKiB = 0;
};

// Body of the --child-index process: it builds an empty index, registers the file and times only
// indexSource, then prints seconds, records and peak memory for the parent. The peak is this
// child's whole high-water mark, setup included.
int runIndexingChild(const QString& aFilePath, const QString& aDatabaseDirectory)
{
    QString error;
    // Each run starts from an empty folder, so it never indexes into a database left by an earlier
    // round or by insertingSeconds, which uses the same folder.
    QDir(aDatabaseDirectory).removeRecursively();
    if (!TSDFIndex::initialize(aDatabaseDirectory, &error))
        return Bench::reportFailure(error);
    const TSDFAddSourceResult source = TSDFIndex::addSource(aFilePath, aDatabaseDirectory, true);
    if (!source.errorMessage.isEmpty())
        return Bench::reportFailure(source.errorMessage);
    // Starts below any real percentage, so a run that reports no progress, or stops short of 100,
    // fails even when errorMessage is empty.
    int lastPercent = -1;
    QElapsedTimer timer;
    timer.start();
    // The cancel flag is a fresh atomic that nothing here sets, so the run is never cancelled.
    const TSDFIndexResult result = TSDFIndex::indexSource(
        source.sourceId, source.filePath, aDatabaseDirectory, std::make_shared<std::atomic<bool>>(false),
        [&](int aPercent) { lastPercent = aPercent; });
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (!result.errorMessage.isEmpty() || lastPercent != 100)
        return Bench::reportFailure(QStringLiteral("indexing failed: %1").arg(result.errorMessage));
    // Nine significant digits keep the timing's precision through the text that carries it to the
    // parent.
    Bench::report(QStringLiteral("seconds"), QString::number(seconds, 'g', 9));
    Bench::report(QStringLiteral("records"), QString::number(result.moleculeCount));
    Bench::report(QStringLiteral("peakKiB"), QString::number(Bench::peakResidentKiB()));
    return 0;
}

// Parent side of an indexing run: it starts this program again with --child-index and --database
// and fills aRun from the child's keys. Failure is judged only by aError being non-empty after
// runChild, so aError must be empty on entry.
bool runIndexing(const QString& aFilePath, const QString& aDatabaseDirectory, TIndexingRun* aRun, QString* aError)
{
    const QHash<QString, QString> values = Bench::runChild(
        {QStringLiteral("--child-index"), aFilePath, QStringLiteral("--database"), aDatabaseDirectory}, aError);
    if (!aError->isEmpty())
        return false;
    aRun->seconds = values.value(QStringLiteral("seconds")).toDouble();
    aRun->records = values.value(QStringLiteral("records")).toLongLong();
    aRun->peakKiB = values.value(QStringLiteral("peakKiB")).toLongLong();
    return true;
}

// The reading reference: the least that any line-by-line indexer has to do.
double readingSeconds(const QString& aFilePath, QString* aError)
{
    QFile file(aFilePath);
    if (!file.open(QIODevice::ReadOnly)) {
        *aError = file.errorString();
        return 0;
    }
    // One 64 KiB buffer is reused for every line, so no per-line allocation adds to the time; a
    // line longer than the buffer comes back in pieces, and each piece is counted.
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    qint64 lines = 0;
    QElapsedTimer timer;
    timer.start();
    // readLine returns 0 at the end of the file and -1 on error, and either ends the loop.
    while (file.readLine(buffer.data(), buffer.size()) > 0)
        ++lines;
    const double seconds = timer.nsecsElapsed() / 1e9;
    // A read error takes precedence over the empty-file check. An empty file is an error because
    // it would measure nothing. The time is returned in every case, so callers must check aError.
    if (file.error() != QFileDevice::NoError)
        *aError = file.errorString();
    else if (lines == 0)
        *aError = QStringLiteral("%1 holds no lines").arg(aFilePath);
    return seconds;
}

// Rows of the same shape as the indexer's for the first records of the file: the title, the
// data items as a Qt 5.15 data stream of (name, value) strings, and the case-folded search text.
QList<TReferenceRow> referenceRows()
{
    // Same seed and record size as the large file in main, so row i matches the file's record i in
    // title, data items and length.
    TSDFGenerator generator(cSeed, TSDFRecordSize::Full);
    QList<TReferenceRow> rows;
    for (int i = 0; i < cRowPoolSize; ++i) {
        const TGeneratedRecord record = generator.next();
        TReferenceRow row;
        row.title = QString::fromUtf8(record.title);
        row.length = record.bytes.size();
        QStringList searchParts = {row.title};
        QDataStream stream(&row.tags, QIODevice::WriteOnly);
        // A fixed stream version keeps the bytes of the tags independent of the Qt default; the
        // layout is the item count as qint32, then a name and a value for each item.
        stream.setVersion(QDataStream::Qt_5_15);
        stream << qint32(record.tags.size());
        for (const auto& [itemName, itemValue] : record.tags) {
            const QString name = QString::fromUtf8(itemName);
            const QString value = QString::fromUtf8(itemValue);
            stream << name << value;
            searchParts << name << value;
        }
        // A title T with one item (n, v) gives the case-folded text of "T\nn\nv".
        row.searchText = searchParts.join(QLatin1Char('\n')).toCaseFolded();
        rows.append(row);
    }
    return rows;
}

double insertRows(QSqlDatabase& aDatabase, qint64 aSourceId, const QList<TReferenceRow>& aRows, qint64 aRowCount,
                  QString* aError)
{
    QSqlQuery query(aDatabase);
    for (const char* pragma : {"PRAGMA foreign_keys=ON", "PRAGMA busy_timeout=5000", "PRAGMA synchronous=NORMAL"}) {
        if (!query.exec(QString::fromLatin1(pragma))) {
            *aError = query.lastError().text();
            return 0;
        }
    }
    QElapsedTimer timer;
    timer.start();
    // The transaction and the prepare both fall inside the timed span, as their counterparts do in
    // the indexer.
    aDatabase.transaction();
    query.prepare(QStringLiteral("INSERT INTO molecules (source_id, molecule_no, offset, length, title, tags, "
                                 "search_text) VALUES (?, ?, ?, ?, ?, ?, ?)"));
    qint64 offset = 0;
    for (qint64 number = 1; number <= aRowCount; ++number) {
        // Molecule numbers start at 1, so pool row (number − 1) mod pool size is used: with 1000
        // rows, number 2500 takes aRows[499].
        const TReferenceRow& row = aRows[(number - 1) % aRows.size()];
        query.bindValue(0, aSourceId);
        query.bindValue(1, number);
        // The running sum of the earlier rows' lengths, so the offsets are those of records laid
        // end to end in one file.
        query.bindValue(2, offset);
        query.bindValue(3, row.length);
        query.bindValue(4, row.title);
        query.bindValue(5, row.tags);
        query.bindValue(6, row.searchText);
        if (!query.exec()) {
            *aError = query.lastError().text();
            return 0;
        }
        offset += row.length;
        // Every 1000th row commits and opens the next transaction. If the commit fails, no new
        // transaction is tried. For 2500 rows the commits come at 1000 and 2000, and the last 500
        // rows go in the final commit.
        if (number % cRowsPerTransaction == 0 && !(aDatabase.commit() && aDatabase.transaction())) {
            *aError = aDatabase.lastError().text();
            return 0;
        }
    }
    // The final commit also closes the transaction opened after the last full batch, which is
    // empty when aRowCount is a multiple of the batch size.
    if (!aDatabase.commit())
        *aError = aDatabase.lastError().text();
    return timer.nsecsElapsed() / 1e9;
}

// The inserting reference, in a fresh database that the index itself created, so that schema,
// journal mode and connection settings are the index's own.
double insertingSeconds(const QString& aFilePath, const QString& aDatabaseDirectory, const QList<TReferenceRow>& aRows,
                        qint64 aRowCount, QString* aError)
{
    QDir(aDatabaseDirectory).removeRecursively();
    if (!TSDFIndex::initialize(aDatabaseDirectory, aError))
        return 0;
    const TSDFAddSourceResult source = TSDFIndex::addSource(aFilePath, aDatabaseDirectory, true);
    if (!source.errorMessage.isEmpty()) {
        *aError = source.errorMessage;
        return 0;
    }
    // A fresh name for each call, so addDatabase never takes over or replaces another connection.
    const QString connectionName = QUuid::createUuid().toString(QUuid::WithoutBraces);
    double seconds = 0;
    {
        // The QSqlDatabase lives only in this block, so no handle to the connection is left when
        // removeDatabase runs below; Qt warns about a connection removed while it is still in use.
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
        database.setDatabaseName(TSDFIndex::databaseFilePath(aDatabaseDirectory));
        if (database.open())
            seconds = insertRows(database, source.sourceId, aRows, aRowCount, aError);
        else
            *aError = database.lastError().text();
    }
    QSqlDatabase::removeDatabase(connectionName);
    return seconds;
}

} // namespace

// One executable plays two roles: with --child-index it only indexes and reports, and otherwise it
// prepares the files, runs the rounds and prints the comparison.
int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Indexing benchmark of the SDF index"));
    parser.addHelpOption();
    const QCommandLineOption quickOption(QStringLiteral("quick"),
                                         QStringLiteral("Smoke check on a %1 MiB file, one round.").arg(cQuickMiB));
    const QCommandLineOption dataOption(QStringLiteral("data"),
                                        QStringLiteral("Folder for generated files and databases."),
                                        QStringLiteral("folder"));
    QCommandLineOption childOption(QStringLiteral("child-index"), QString(), QStringLiteral("file"));
    QCommandLineOption databaseOption(QStringLiteral("database"), QString(), QStringLiteral("folder"));
    childOption.setFlags(QCommandLineOption::HiddenFromHelp);
    databaseOption.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOptions({quickOption, dataOption, childOption, databaseOption});
    parser.process(application);

    // A child exits here, before any file preparation or output of the parent.
    if (parser.isSet(childOption))
        return runIndexingChild(parser.value(childOption), parser.value(databaseOption));

    QTextStream out(stdout);
    const bool quick = parser.isSet(quickOption);
    const int rounds = quick ? 1 : cRounds;
    const qint64 largeMiB = quick ? cQuickMiB : cLargeMiB;
    const QDir data(Bench::dataDirectory(parser.value(dataOption)));
    const QString largeFile = data.absoluteFilePath(QStringLiteral("indexing-%1mib.sdf").arg(largeMiB));
    const QString smallFile = data.absoluteFilePath(QStringLiteral("indexing-%1mib.sdf").arg(largeMiB / 10));
    const QString databaseDirectory = data.absoluteFilePath(QStringLiteral("indexing-db"));
    QString error;

    // Files are generated only when missing; their names hold the size, so a different size yields
    // a new file. Each gets a fresh generator with the same seed, so both files begin with the
    // same records.
    for (const QString& file : {largeFile, smallFile}) {
        TSDFGenerator generator(cSeed, TSDFRecordSize::Full);
        const qint64 targetMiB = file == largeFile ? largeMiB : largeMiB / 10;
        bool generated = false;
        out << "preparing " << file << Qt::endl;
        // A byte target with no record count; for 220 MiB that is 230686720 bytes.
        if (!Bench::ensureSdfFile(file, generator, {qint64(targetMiB * Bench::cMiB), 0}, &generated, &error))
            return Bench::fail(QStringLiteral("generating %1").arg(file), error);
    }
    const double largeSize = QFileInfo(largeFile).size() / Bench::cMiB;
    const double smallSize = QFileInfo(smallFile).size() / Bench::cMiB;

    out << "warming the page cache" << Qt::endl;
    // One untimed read of each file loads the page cache before any timing. The small file is
    // included because it is indexed at the end.
    for (const QString& file : {largeFile, smallFile}) {
        // Only the error is checked here; the time of this warming read is discarded.
        if (readingSeconds(file, &error); !error.isEmpty())
            return Bench::fail(QStringLiteral("reading %1").arg(file), error);
    }
    // Built before the rounds, so building the rows is timed in no measurement.
    const QList<TReferenceRow> rows = referenceRows();

    // The three measurements alternate round by round, so that load from elsewhere on the machine
    // falls on all of them alike rather than on whichever ran during it.
    QList<double> readTimes;
    QList<double> indexTimes;
    QList<double> insertTimes;
    QList<double> ratios;
    // Keeps the latest round's values; its record count sets how many rows the same round inserts,
    // and the report uses it.
    TIndexingRun largeRun;
    // Peak memory is the highest over all rounds, not a median.
    qint64 largePeakKiB = 0;
    for (int round = 1; round <= rounds; ++round) {
        out << "round " << round << " of " << rounds << Qt::endl;
        readTimes << readingSeconds(largeFile, &error);
        if (!error.isEmpty())
            return Bench::fail(QStringLiteral("reading %1").arg(largeFile), error);
        if (!runIndexing(largeFile, databaseDirectory, &largeRun, &error))
            return Bench::fail(QStringLiteral("indexing %1").arg(largeFile), error);
        indexTimes << largeRun.seconds;
        largePeakKiB = qMax(largePeakKiB, largeRun.peakKiB);
        // Runs in the folder the indexing child has just used; insertingSeconds empties it first.
        insertTimes << insertingSeconds(largeFile, databaseDirectory, rows, largeRun.records, &error);
        if (!error.isEmpty())
            return Bench::fail(QStringLiteral("inserting"), error);
        // Per-round ratios serve only to show the spread in the report. Example: read 0.5 s,
        // insert 2.0 s and index 3.0 s give 1.2.
        ratios << indexTimes.last() / (readTimes.last() + insertTimes.last());
    }
    // The small file is indexed once, after the rounds, only for its peak memory.
    TIndexingRun smallRun;
    if (!runIndexing(smallFile, databaseDirectory, &smallRun, &error))
        return Bench::fail(QStringLiteral("indexing %1").arg(smallFile), error);
    // Only the database is removed; the SDF files stay for later runs.
    QDir(databaseDirectory).removeRecursively();

    const double readTime = Bench::median(readTimes);
    const double insertTime = Bench::median(insertTimes);
    const double indexTime = Bench::median(indexTimes);
    // The ratio of the medians, not the median of the per-round ratios; the verdict rests on this
    // value.
    const double ratio = indexTime / (readTime + insertTime);
    const double largePeak = largePeakKiB / 1024.0;
    const double smallPeak = smallRun.peakKiB / 1024.0;
    // Returns a plain C string, which the report wraps in QLatin1String.
    const auto verdict = [](bool aMet) { return aMet ? "met" : "MISSED"; };

    out << Qt::endl << "SDF indexing benchmark" << (quick ? " (quick: a smoke check, not a measurement)" : "")
        << Qt::endl;
    out << "machine: " << Bench::machineDescription() << Qt::endl;
    out << QStringLiteral("file: %1 MiB, %2 records (small file: %3 MiB, %4 records); medians of %5 rounds")
               .arg(largeSize, 0, 'f', 1)
               .arg(largeRun.records)
               .arg(smallSize, 0, 'f', 1)
               .arg(smallRun.records)
               .arg(rounds)
        << Qt::endl;
    out << QStringLiteral("reading (QFile::readLine):           %1 s  %2 MiB/s")
               .arg(readTime, 6, 'f', 3)
               .arg(largeSize / readTime, 7, 'f', 1)
        << Qt::endl;
    out << QStringLiteral("inserting (QSqlQuery, %1 rows/tx):  %2 s  %3 rows/s")
               .arg(cRowsPerTransaction)
               .arg(insertTime, 6, 'f', 3)
               .arg(qRound64(largeRun.records / insertTime))
        << Qt::endl;
    out << QStringLiteral("indexing (TSDFIndex::indexSource):   %1 s  %2 MiB/s  %3 records/s")
               .arg(indexTime, 6, 'f', 3)
               .arg(largeSize / indexTime, 7, 'f', 1)
               .arg(qRound64(largeRun.records / indexTime))
        << Qt::endl;
    out << QStringLiteral("ratio indexing / (reading + inserting): %1, rounds %2 to %3 (target <= %4: %5)")
               .arg(ratio, 0, 'f', 2)
               .arg(*std::min_element(ratios.begin(), ratios.end()), 0, 'f', 2)
               .arg(*std::max_element(ratios.begin(), ratios.end()), 0, 'f', 2)
               .arg(cTargetRatio, 0, 'f', 1)
               .arg(QLatin1String(verdict(ratio <= cTargetRatio)))
        << Qt::endl;
    // Example: peaks of 40 MiB for the large file and 25 MiB for the small one differ by 15 MiB,
    // within the 30 MiB limit, so the check reads "met".
    out << QStringLiteral("peak RSS of indexing: %1 MiB file %2 MiB, %3 MiB file %4 MiB, difference %5 MiB "
                          "(limit %6 MiB: %7)")
               .arg(largeSize, 0, 'f', 1)
               .arg(largePeak, 0, 'f', 1)
               .arg(smallSize, 0, 'f', 1)
               .arg(smallPeak, 0, 'f', 1)
               .arg(largePeak - smallPeak, 0, 'f', 1)
               .arg(cMemoryLimitMiB, 0, 'f', 0)
               .arg(QLatin1String(verdict(largePeak - smallPeak <= cMemoryLimitMiB)))
        << Qt::endl;
    return 0;
}
