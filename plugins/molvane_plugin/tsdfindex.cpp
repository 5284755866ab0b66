#include "tsdfindex.h"

#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QThread>
#include <QUuid>
#include <QVariant>
#include <QtEndian>

#include <chrono>

namespace {

// The database and its schema. The tables are the whole schema: no index of our own, no view, no
// trigger; SQLite's primary-key indexes and the one behind UNIQUE path_key are the only indexes.
const QString cDatabaseFileName = QStringLiteral("molvane.sqlite");
constexpr int cSchemaVersion = 1;

const QString cCreateSourcesTable = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS sources (id INTEGER PRIMARY KEY, path TEXT NOT NULL, path_key TEXT NOT NULL UNIQUE, "
    "file_name TEXT NOT NULL, source_size INTEGER NOT NULL, source_mtime_ms INTEGER NOT NULL, "
    "molecule_count INTEGER NOT NULL DEFAULT 0, enabled INTEGER NOT NULL DEFAULT 1, status TEXT NOT NULL, "
    "error_message TEXT NOT NULL DEFAULT '', sort_order INTEGER NOT NULL)");

const QString cCreateMoleculesTable = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS molecules (source_id INTEGER NOT NULL, molecule_no INTEGER NOT NULL, "
    "offset INTEGER NOT NULL, length INTEGER NOT NULL, title TEXT NOT NULL, tags BLOB NOT NULL, "
    "search_text TEXT NOT NULL, PRIMARY KEY (source_id, molecule_no), "
    "FOREIGN KEY (source_id) REFERENCES sources(id) ON DELETE CASCADE)");

// The selection of everything that can be browsed: enabled sources whose rows are complete.
const QString cBrowsableSources = QStringLiteral(
    "SELECT id, molecule_count FROM sources WHERE enabled=1 AND status='ready' ORDER BY sort_order, id");

// A run removes the source's old rows before it starts and its own rows when it does not end ready.
const QString cDeleteSourceMolecules = QStringLiteral("DELETE FROM molecules WHERE source_id=?");

// The tags blob is a QDataStream of the Qt 5.13 to 5.15 format; stored blobs depend on it.
constexpr int cTagsStreamVersion = 19;

// The index's own messages; the panel and the sources dialog rely on their wording.
const QString cCannotCreateCacheDirectory = QStringLiteral("Cannot create the Molvane cache directory");
const QString cUnsupportedSchemaVersion = QStringLiteral("Unsupported SDF index schema version");
const QString cFileNotFound = QStringLiteral("SDF file not found");
const QString cNotAnSdfFile = QStringLiteral("Not an SDF file");
const QString cFailedToRead = QStringLiteral("Failed to read SDF file");
const QString cChangedWhileIndexing = QStringLiteral("SDF file changed while it was being indexed");
const QString cCannotReadTags = QStringLiteral("Cannot read SDF tags from the index");
const QString cNoLongerAvailable = QStringLiteral("Source SDF file is no longer available");
const QString cChangedSinceIndexed = QStringLiteral("Source SDF file has changed since it was indexed");
const QString cCannotSeek = QStringLiteral("Cannot seek to the indexed SDF molecule");
const QString cIncompleteRecord = QStringLiteral("Cannot read the complete SDF molecule record");

constexpr qint64 cRowsPerCommit = 1000;
constexpr auto cLongestWriterTurn = std::chrono::seconds(5);
constexpr qint64 cProgressStep = 1048576;

bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// QSQLITE binds a null QString as NULL, which the NOT NULL text columns refuse.
QString nonNull(const QString& text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

qint64 modificationTimeMs(const QFileInfo& info)
{
    return info.fileTime(QFileDevice::FileModificationTime).toMSecsSinceEpoch();
}

bool isRegularFile(const QFileInfo& info)
{
    return info.exists() && info.isFile();
}

// Writes of the catalogue that are under way while the indexer may hold its lock. SQLite's busy
// handler sleeps between its retries, up to 100 ms at a time, while the indexer takes the lock
// back within microseconds of each batch commit; without taking turns a write could wait out its
// whole busy time-out during a long run and fail. So after each commit the indexer lets in the
// writes that were under way at that moment, and no later ones, so that it is never starved.
std::atomic<int> writesUnderWay{0};
std::atomic<quint64> writesDone{0};

class TWriterTurn
{
public:
    TWriterTurn() { ++writesUnderWay; }
    ~TWriterTurn()
    {
        --writesUnderWay;
        ++writesDone;
    }
    TWriterTurn(const TWriterTurn&) = delete;
    TWriterTurn& operator=(const TWriterTurn&) = delete;
};

// The connection of one operation: registered under a fresh UUID, so that concurrent operations
// in other threads never share one, and removed again when the operation returns.
class TDatabaseConnection
{
public:
    explicit TDatabaseConnection(const QString& databaseFilePath)
        : connectionName(QUuid::createUuid().toString(QUuid::WithoutBraces)),
          database(QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName))
    {
        database.setDatabaseName(databaseFilePath);
    }

    ~TDatabaseConnection()
    {
        database.close();
        // removeDatabase warns and leaks the connection while a handle to it is still alive.
        database = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
    }

    TDatabaseConnection(const TDatabaseConnection&) = delete;
    TDatabaseConnection& operator=(const TDatabaseConnection&) = delete;

    QString connectionName;
    QSqlDatabase database;
};

// These settings hold for one connection only, so every connection applies them: the cascade
// from sources to molecules needs foreign keys on, and the busy time-out lets a writer wait for
// the indexer's open transaction instead of failing at once.
bool openDatabase(QSqlDatabase& database, QString* error)
{
    if (!database.open())
        return fail(error, database.lastError().text());
    QSqlQuery query(database);
    for (const char* statement : {"PRAGMA foreign_keys=ON", "PRAGMA busy_timeout=5000", "PRAGMA synchronous=NORMAL"}) {
        if (!query.exec(QString::fromLatin1(statement)))
            return fail(error, query.lastError().text());
    }
    return true;
}

// No transaction encloses the creation: a failure part-way leaves user_version at 0, and the next
// connection repeats the creation, which IF NOT EXISTS makes safe.
bool ensureSchema(QSqlDatabase& database, QString* error)
{
    QSqlQuery query(database);
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next())
        return fail(error, query.lastError().text());
    const int version = query.value(0).toInt();
    if (version == cSchemaVersion)
        return true;
    if (version != 0)
        return fail(error, cUnsupportedSchemaVersion);
    const QStringList statements = {QStringLiteral("PRAGMA journal_mode=WAL"), cCreateSourcesTable,
                                    cCreateMoleculesTable,
                                    QStringLiteral("PRAGMA user_version=%1").arg(cSchemaVersion)};
    for (const QString& statement : statements) {
        if (!query.exec(statement))
            return fail(error, query.lastError().text());
    }
    return true;
}

// The opening sequence that every operation goes through after its own checks.
bool openIndex(TDatabaseConnection& connection, QString* error)
{
    return openDatabase(connection.database, error) && ensureSchema(connection.database, error);
}

// The identity of a source: its path in the form a user of the platform would call equal.
QString normalizedSourcePath(const QFileInfo& info)
{
    const QString canonical = info.canonicalFilePath();
    return QDir::cleanPath(canonical.isEmpty() ? info.absoluteFilePath() : canonical);
}

QString pathKey(const QString& path)
{
    return QDir::toNativeSeparators(path).toCaseFolded();
}

// Prepares a statement, fills its positional parameters in order and executes it. A statement
// that SQLite refuses to prepare (a table or column missing) reports SQLite's reason; executing it
// anyway would only report Qt's follow-on "Parameter count mismatch".
bool execute(QSqlQuery& query, const QString& statement, const QVariantList& values, QString* error)
{
    if (!query.prepare(statement))
        return fail(error, query.lastError().text());
    for (const QVariant& value : values)
        query.addBindValue(value);
    return query.exec() || fail(error, query.lastError().text());
}

bool setSourceStatus(QSqlDatabase& database, qint64 sourceId, const QString& status, const QString& message,
                     QString* error)
{
    QSqlQuery query(database);
    return execute(query, QStringLiteral("UPDATE sources SET status=?, error_message=? WHERE id=?"),
                   {status, nonNull(message), sourceId}, error);
}

// One trailing LF, then one trailing CR: CR LF, LF alone and CR alone all end a line, and a line
// ending in CR CR LF keeps one CR. A view, so that no line is copied.
QByteArrayView withoutLineEnding(QByteArrayView line)
{
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

// Reads one whole line, however long, into a buffer that the scan reuses, so that no line costs
// an allocation. Returns the number of bytes read including the line ending, 0 when nothing could
// be read.
qint64 readWholeLine(QFile& file, QByteArray& buffer)
{
    qint64 length = 0;
    for (;;) {
        if (buffer.size() - length < 2)
            buffer.resize(qMax<qsizetype>(4096, buffer.size() * 2));
        const qint64 room = buffer.size() - length;
        const qint64 read = file.readLine(buffer.data() + length, room);
        if (read <= 0)
            return length;
        length += read;
        // readLine stops at a line feed, at the end of the file, or when the room (less one byte
        // for its terminator) is full; only the last case means the line goes on.
        if (read < room - 1 || buffer.at(length - 1) == '\n')
            return length;
    }
}

bool isAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The line with ASCII white space removed from both ends, without copying it.
QByteArrayView trimmed(QByteArrayView line)
{
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && isAsciiSpace(line.at(begin)))
        ++begin;
    while (end > begin && isAsciiSpace(line.at(end - 1)))
        --end;
    return line.sliced(begin, end - begin);
}

QByteArray tagsBlob(const QList<std::pair<QString, QString>>& tags)
{
    // Exactly the bytes that a QDataStream of version 19 writes, without the stream and its
    // QBuffer, whose per-call overhead outweighed the copying.
    qsizetype size = 4;
    for (const auto& [name, value] : tags)
        size += 8 + 2 * (name.size() + value.size());
    QByteArray blob(size, Qt::Uninitialized);
    char* out = blob.data();
    qToBigEndian<qint32>(qint32(tags.size()), out);
    out += 4;
    const auto put = [&out](const QString& text) {
        if (text.isNull()) {
            qToBigEndian<quint32>(0xFFFFFFFFu, out);
            out += 4;
            return;
        }
        qToBigEndian<quint32>(quint32(2 * text.size()), out);
        out += 4;
        qToBigEndian<char16_t>(text.utf16(), text.size(), out);
        out += 2 * text.size();
    };
    for (const auto& [name, value] : tags) {
        put(name);
        put(value);
    }
    return blob;
}

// Decodes a tags blob; false when it is unreadable, with the pairs read before the failure kept.
bool readTags(const QByteArray& blob, QList<std::pair<QString, QString>>& tags)
{
    QDataStream stream(blob);
    stream.setVersion(cTagsStreamVersion);
    qint32 count = 0;
    stream >> count;
    if (stream.status() != QDataStream::Ok || count < 0)
        return false;
    for (qint32 i = 0; i < count; ++i) {
        QString name;
        QString value;
        stream >> name >> value;
        if (stream.status() != QDataStream::Ok)
            return false;
        tags.append({name, value});
    }
    return true;
}

// Unicode case folding changes no ASCII character but A-Z, so pure ASCII text, the common case,
// skips the per-character table look-ups of QString::toCaseFolded.
QString foldedCase(QString text)
{
    const char16_t* begin = reinterpret_cast<const char16_t*>(text.constData());
    const char16_t* end = begin + text.size();
    for (const char16_t* c = begin; c != end; ++c)
        if (*c >= 0x80)
            return text.toCaseFolded();
    char16_t* data = reinterpret_cast<char16_t*>(text.data());
    for (qsizetype i = 0; i < text.size(); ++i)
        if (data[i] >= u'A' && data[i] <= u'Z')
            data[i] += 32;
    return text;
}

// One indexing run over one file: the scan state, the open file, the run's connection and its
// prepared insert. indexSource drives it; it lives on the worker's stack for one run.
class TIndexRun
{
public:
    TIndexRun(TSDFIndexResult& result, QSqlDatabase& database, QFile& file,
              const std::shared_ptr<std::atomic<bool>>& cancelFlag, const std::function<void(int)>& progress,
              qint64 snapshotSize)
        : result(result), database(database), file(file), cancelFlag(cancelFlag), progress(progress),
          snapshotSize(snapshotSize), insert(database)
    {
    }

    bool prepareInsert()
    {
        if (insert.prepare(QStringLiteral("INSERT INTO molecules (source_id, molecule_no, offset, length, title, tags, "
                                          "search_text) VALUES (?, ?, ?, ?, ?, ?, ?)")))
            return true;
        result.errorMessage = insert.lastError().text();
        return false;
    }

    void scan();
    void finishScan();
    bool cancelRequested() const { return cancelFlag && cancelFlag->load(); }

private:
    void classify(QByteArrayView line);
    void flushItem();
    bool insertRecord(qint64 end);
    void letWaitingWritersIn() const;
    void checkProgress();
    void startRecord();

    TSDFIndexResult& result;
    QSqlDatabase& database;
    QFile& file;
    const std::shared_ptr<std::atomic<bool>>& cancelFlag;
    const std::function<void(int)>& progress;
    const qint64 snapshotSize;
    QSqlQuery insert;

    qint64 recordStart = 0;
    bool expectTitle = true;
    QString title;
    bool inDataBlock = false;
    bool itemOpen = false;
    QString itemName;
    // The value lines and the search parts are kept joined by line feeds as they arrive, which
    // spares a list and a join per record; valueLines stays null until the item's first line.
    QString valueLines;
    QList<std::pair<QString, QString>> tags;
    QString searchParts;
    bool recordPending = false;
    int lastPercent = -1;
    qint64 lastProgressPosition = 0;
    bool scanFailed = false;
};

void TIndexRun::scan()
{
    QByteArray buffer;
    while (!file.atEnd()) {
        if (cancelRequested()) {
            result.cancelled = true;
            return;
        }
        const qint64 length = readWholeLine(file, buffer);
        if (file.error() != QFileDevice::NoError) {
            result.errorMessage = file.errorString();
            return;
        }
        if (length == 0 && !file.atEnd()) {
            result.errorMessage = cFailedToRead;
            return;
        }
        classify(withoutLineEnding(QByteArrayView(buffer.constData(), length)));
        if (scanFailed)
            return;
        checkProgress();
    }
}

void TIndexRun::classify(QByteArrayView line)
{
    if (expectTitle) {
        title = QString::fromUtf8(line);
        searchParts = title;
        expectTitle = false;
    }
    const QByteArrayView content = trimmed(line);
    if (content == "$$$$") {
        if (!insertRecord(file.pos())) {
            scanFailed = true;
            return;
        }
        startRecord();
        return;
    }
    recordPending = true;
    if (content == "M  END")
        inDataBlock = true;

    if (inDataBlock && !line.isEmpty() && line.front() == '>') {
        const qsizetype open = line.indexOf('<');
        const qsizetype close = open < 0 ? -1 : line.indexOf('>', open + 1);
        if (close >= open + 2) {
            flushItem();
            itemName = QString::fromUtf8(line.sliced(open + 1, close - open - 1));
            itemOpen = true;
            return;
        }
    }
    if (!itemOpen)
        return;
    if (line.isEmpty())
        flushItem();
    else {
        if (!valueLines.isNull())
            valueLines.append(QLatin1Char('\n'));
        valueLines.append(QString::fromUtf8(line));
    }
}

void TIndexRun::startRecord()
{
    recordStart = file.pos();
    title = QString();
    tags.clear();
    searchParts = QString();
    expectTitle = true;
    recordPending = false;
    inDataBlock = false;
}

void TIndexRun::flushItem()
{
    if (!itemOpen)
        return;
    // An item without value lines has a null value, which the blob keeps apart from an empty one.
    tags.append({itemName, valueLines});
    searchParts.append(QLatin1Char('\n')).append(itemName).append(QLatin1Char('\n')).append(valueLines);
    itemName = QString();
    valueLines = QString();
    itemOpen = false;
}

bool TIndexRun::insertRecord(qint64 end)
{
    flushItem();
    ++result.moleculeCount;
    insert.bindValue(0, result.sourceId);
    insert.bindValue(1, result.moleculeCount);
    insert.bindValue(2, recordStart);
    insert.bindValue(3, end - recordStart);
    insert.bindValue(4, nonNull(title));
    insert.bindValue(5, tagsBlob(tags));
    insert.bindValue(6, nonNull(foldedCase(searchParts)));
    if (!insert.exec()) {
        result.errorMessage = insert.lastError().text();
        return false;
    }
    if (result.moleculeCount % cRowsPerCommit != 0)
        return true;
    if (!database.commit()) {
        result.errorMessage = database.lastError().text();
        return false;
    }
    letWaitingWritersIn();
    if (!database.transaction()) {
        result.errorMessage = database.lastError().text();
        return false;
    }
    return true;
}

// A cancel ends the turn at once: a removal or the panel's shutdown waits for the run, and must
// not wait for writers as well.
void TIndexRun::letWaitingWritersIn() const
{
    const quint64 target = writesDone.load() + quint64(writesUnderWay.load());
    const auto deadline = std::chrono::steady_clock::now() + cLongestWriterTurn;
    while (writesDone.load() < target && !cancelRequested() && std::chrono::steady_clock::now() < deadline)
        QThread::msleep(1);
}

void TIndexRun::checkProgress()
{
    if (!progress || snapshotSize <= 0)
        return;
    const qint64 position = file.pos();
    if (position - lastProgressPosition < cProgressStep)
        return;
    const int percent = int(position * 100 / snapshotSize);
    if (percent != lastPercent) {
        progress(percent);
        lastPercent = percent;
    }
    lastProgressPosition = position;
}

// A file that ends with a record that no "$$$$" line closed still has that record.
void TIndexRun::finishScan()
{
    if (!result.cancelled && result.errorMessage.isEmpty() && recordPending)
        insertRecord(file.pos());
}

// A run that does not end "ready" leaves none of its rows behind: the open batch is rolled back
// and the committed ones are deleted, outside any transaction.
void abandonRun(QSqlDatabase& database, TSDFIndexResult& result)
{
    database.rollback();
    QSqlQuery remove(database);
    execute(remove, cDeleteSourceMolecules, {result.sourceId}, nullptr);
    setSourceStatus(database, result.sourceId, result.cancelled ? QStringLiteral("pending") : QStringLiteral("error"),
                    result.errorMessage, nullptr);
}

// Opens the run's first transaction on its connection: the old rows go in a commit of their own,
// before the first new row.
bool beginRun(QSqlDatabase& database, TSDFIndexResult& result)
{
    if (!database.transaction()) {
        result.errorMessage = database.lastError().text();
        return false;
    }
    QSqlQuery remove(database);
    if (!execute(remove, cDeleteSourceMolecules, {result.sourceId}, &result.errorMessage)) {
        database.rollback();
        return false;
    }
    if (!database.commit() || !database.transaction()) {
        result.errorMessage = database.lastError().text();
        database.rollback();
        return false;
    }
    return true;
}

TSDFMolecule moleculeWithError(const QString& text)
{
    TSDFMolecule molecule;
    molecule.errorMessage = text;
    return molecule;
}

} // namespace

QString TSDFIndex::databaseFilePath(const QString& cacheDirectory)
{
    return QDir(cacheDirectory).absoluteFilePath(cDatabaseFileName);
}

bool TSDFIndex::initialize(const QString& cacheDirectory, QString* error)
{
    if (!QDir().mkpath(cacheDirectory))
        return fail(error, cCannotCreateCacheDirectory);
    const TWriterTurn turn;
    TDatabaseConnection connection(databaseFilePath(cacheDirectory));
    if (!openIndex(connection, error))
        return false;
    QSqlQuery query(connection.database);
    // Jobs of an earlier run are gone; their sources wait for the next registration.
    for (const char* statement :
         {"PRAGMA journal_mode=WAL", "UPDATE sources SET status='pending' WHERE status IN ('queued', 'indexing')"}) {
        if (!query.exec(QString::fromLatin1(statement)))
            return fail(error, query.lastError().text());
    }
    return true;
}

QList<TSDFSource> TSDFIndex::sources(const QString& cacheDirectory, QString* error)
{
    TDatabaseConnection connection(databaseFilePath(cacheDirectory));
    if (!openIndex(connection, error))
        return {};
    QSqlQuery query(connection.database);
    if (!query.exec(QStringLiteral("SELECT id, path, file_name, molecule_count, enabled, status, error_message "
                                   "FROM sources ORDER BY sort_order, id"))) {
        fail(error, query.lastError().text());
        return {};
    }
    QList<TSDFSource> result;
    while (query.next()) {
        TSDFSource source;
        source.id = query.value(0).toLongLong();
        source.filePath = query.value(1).toString();
        source.fileName = query.value(2).toString();
        source.moleculeCount = query.value(3).toLongLong();
        source.enabled = query.value(4).toLongLong() != 0;
        source.status = query.value(5).toString();
        source.errorMessage = query.value(6).toString();
        result.append(source);
    }
    return result;
}

TSDFAddSourceResult TSDFIndex::addSource(const QString& filePath, const QString& cacheDirectory, bool enable)
{
    TSDFAddSourceResult result;
    const QFileInfo info(filePath);
    if (!isRegularFile(info)) {
        result.errorMessage = cFileNotFound;
        return result;
    }
    if (info.suffix().compare(QLatin1String("sdf"), Qt::CaseInsensitive) != 0) {
        result.errorMessage = cNotAnSdfFile;
        return result;
    }
    result.filePath = normalizedSourcePath(info);
    const QString key = pathKey(result.filePath);
    const qint64 size = info.size();
    const qint64 modified = modificationTimeMs(info);

    const TWriterTurn turn;
    TDatabaseConnection connection(databaseFilePath(cacheDirectory));
    if (!openIndex(connection, &result.errorMessage))
        return result;

    QSqlQuery query(connection.database);
    if (!execute(query, QStringLiteral("SELECT id, source_size, source_mtime_ms, status FROM sources WHERE path_key=?"),
                 {key}, &result.errorMessage))
        return result;
    if (query.next()) {
        result.sourceId = query.value(0).toLongLong();
        const bool unchanged = query.value(1).toLongLong() == size && query.value(2).toLongLong() == modified;
        const QString status = query.value(3).toString();
        // An unchanged source that is ready, or already waiting for or inside a job of this run,
        // needs no new job; the panel's queue relies on this to stay free of duplicates' work.
        result.needsIndexing = !(unchanged && (status == QLatin1String("ready") || status == QLatin1String("queued")
                                               || status == QLatin1String("indexing")));
        // A read still open on this connection holds its snapshot, and SQLite refuses to turn that
        // read into a write while the indexer holds the lock: at once, without waiting for its commit.
        query.finish();
        execute(query,
                QStringLiteral("UPDATE sources SET path=?, file_name=?, source_size=?, source_mtime_ms=?, "
                               "enabled=CASE WHEN ? THEN 1 ELSE enabled END, "
                               "status=CASE WHEN ? THEN 'queued' ELSE status END, "
                               "error_message=CASE WHEN ? THEN '' ELSE error_message END WHERE id=?"),
                {result.filePath, info.fileName(), size, modified, enable, result.needsIndexing,
                 result.needsIndexing, result.sourceId},
                &result.errorMessage);
        return result;
    }
    if (!execute(query,
                 QStringLiteral("INSERT INTO sources (path, path_key, file_name, source_size, source_mtime_ms, "
                                "molecule_count, enabled, status, error_message, sort_order) VALUES (?, ?, ?, ?, ?, "
                                "0, 1, 'queued', '', (SELECT COALESCE(MAX(sort_order), 0) + 1 FROM sources))"),
                 {result.filePath, key, info.fileName(), size, modified}, &result.errorMessage))
        return result;
    result.sourceId = query.lastInsertId().toLongLong();
    result.needsIndexing = true;
    return result;
}

bool TSDFIndex::setSourceEnabled(const QString& cacheDirectory, qint64 sourceId, bool enabled, QString* error)
{
    const TWriterTurn turn;
    TDatabaseConnection connection(databaseFilePath(cacheDirectory));
    QSqlQuery query(connection.database);
    return openIndex(connection, error)
           && execute(query, QStringLiteral("UPDATE sources SET enabled=? WHERE id=?"), {enabled ? 1 : 0, sourceId},
                      error);
}

bool TSDFIndex::setSourceOrder(const QString& cacheDirectory, const QList<qint64>& sourceIds, QString* error)
{
    const TWriterTurn turn;
    TDatabaseConnection connection(databaseFilePath(cacheDirectory));
    if (!openIndex(connection, error))
        return false;
    QSqlDatabase& database = connection.database;
    if (!database.transaction())
        return fail(error, database.lastError().text());
    QSqlQuery update(database);
    if (!update.prepare(QStringLiteral("UPDATE sources SET sort_order=? WHERE id=?"))) {
        fail(error, update.lastError().text());
        database.rollback();
        return false;
    }
    for (qsizetype i = 0; i < sourceIds.size(); ++i) {
        update.bindValue(0, qint32(i));
        update.bindValue(1, sourceIds.at(i));
        if (!update.exec()) {
            fail(error, update.lastError().text());
            database.rollback();
            return false;
        }
    }
    if (!database.commit()) {
        fail(error, database.lastError().text());
        database.rollback();
        return false;
    }
    return true;
}

bool TSDFIndex::setSourceError(const QString& cacheDirectory, qint64 sourceId, const QString& message,
                               QString* error)
{
    const TWriterTurn turn;
    TDatabaseConnection connection(databaseFilePath(cacheDirectory));
    QSqlQuery query(connection.database);
    return openIndex(connection, error)
           && execute(query, QStringLiteral("UPDATE sources SET status='error', error_message=? WHERE id=?"),
                      {nonNull(message), sourceId}, error);
}

bool TSDFIndex::removeSource(const QString& cacheDirectory, qint64 sourceId, QString* error)
{
    const TWriterTurn turn;
    TDatabaseConnection connection(databaseFilePath(cacheDirectory));
    QSqlQuery query(connection.database);
    // The molecule rows go in the same statement, through the foreign key's cascade.
    return openIndex(connection, error)
           && execute(query, QStringLiteral("DELETE FROM sources WHERE id=?"), {sourceId}, error);
}

TSDFIndexResult TSDFIndex::indexSource(qint64 sourceId, const QString& filePath, const QString& cacheDirectory,
                                       const std::shared_ptr<std::atomic<bool>>& cancelFlag,
                                       const std::function<void(int)>& progress)
{
    TSDFIndexResult result;
    result.sourceId = sourceId;
    result.databasePath = databaseFilePath(cacheDirectory);
    const QFileInfo info(filePath);
    result.filePath = normalizedSourcePath(info);

    if (!isRegularFile(info)) {
        result.errorMessage = cFileNotFound;
        setSourceError(cacheDirectory, sourceId, result.errorMessage, nullptr);
        return result;
    }
    const qint64 snapshotSize = info.size();
    const qint64 snapshotMtime = modificationTimeMs(info);

    // ReadOnly alone: no text-mode translation, so positions are byte offsets into the file.
    QFile file(result.filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        result.errorMessage = file.errorString();
        setSourceError(cacheDirectory, sourceId, result.errorMessage, nullptr);
        return result;
    }

    TDatabaseConnection connection(result.databasePath);
    QSqlDatabase& database = connection.database;
    if (!openIndex(connection, &result.errorMessage))
        return result;
    if (!setSourceStatus(database, sourceId, QStringLiteral("indexing"), QStringLiteral(""), &result.errorMessage))
        return result;
    if (!beginRun(database, result)) {
        setSourceStatus(database, sourceId, QStringLiteral("error"), result.errorMessage, nullptr);
        return result;
    }

    TIndexRun run(result, database, file, cancelFlag, progress, snapshotSize);
    if (!run.prepareInsert()) {
        abandonRun(database, result);
        return result;
    }
    run.scan();
    run.finishScan();
    if (run.cancelRequested())
        result.cancelled = true;
    file.close();

    if (!result.cancelled && result.errorMessage.isEmpty()) {
        const QFileInfo after(result.filePath);
        if (after.size() != snapshotSize || modificationTimeMs(after) != snapshotMtime)
            result.errorMessage = cChangedWhileIndexing;
    }
    if (result.cancelled || !result.errorMessage.isEmpty()) {
        abandonRun(database, result);
        return result;
    }

    // The last batch and the state "ready" become visible in one commit.
    QSqlQuery finish(database);
    if (execute(finish,
                QStringLiteral("UPDATE sources SET source_size=?, source_mtime_ms=?, molecule_count=?, "
                               "status='ready', error_message='' WHERE id=?"),
                {snapshotSize, snapshotMtime, result.moleculeCount, sourceId}, &result.errorMessage)
        && database.commit()) {
        if (progress)
            progress(100);
        return result;
    }
    // A failed commit leaves its text with the connection, not with the update.
    if (result.errorMessage.isEmpty())
        result.errorMessage = database.lastError().text();
    abandonRun(database, result);
    return result;
}

qint64 TSDFIndex::enabledMoleculeCount(const QString& cacheDirectory, QString* error)
{
    TDatabaseConnection connection(databaseFilePath(cacheDirectory));
    if (!openIndex(connection, error))
        return 0;
    QSqlQuery query(connection.database);
    if (query.exec(QStringLiteral(
            "SELECT COALESCE(SUM(molecule_count), 0) FROM sources WHERE enabled=1 AND status='ready'"))
        && query.next())
        return query.value(0).toLongLong();
    fail(error, query.lastError().text());
    return 0;
}

QList<TSDFMoleculeKey> TSDFIndex::matchingMolecules(const QString& cacheDirectory, const QString& searchText,
                                                    QString* error)
{
    if (searchText.isEmpty())
        return {};
    TDatabaseConnection connection(databaseFilePath(cacheDirectory));
    if (!openIndex(connection, error))
        return {};
    QSqlQuery query(connection.database);
    query.setForwardOnly(true);
    if (!execute(query,
                 QStringLiteral("SELECT m.source_id, m.molecule_no FROM sources s JOIN molecules m ON m.source_id=s.id "
                                "WHERE s.enabled=1 AND s.status='ready' AND instr(m.search_text, ?) > 0 "
                                "ORDER BY s.sort_order, s.id, m.molecule_no"),
                 {searchText.toCaseFolded()}, error))
        return {};
    QList<TSDFMoleculeKey> keys;
    while (query.next())
        keys.append({query.value(0).toLongLong(), query.value(1).toLongLong()});
    return keys;
}

TSDFMolecule TSDFIndex::moleculeAt(const QString& cacheDirectory, qint64 position)
{
    if (position < 0)
        return {};
    TDatabaseConnection connection(databaseFilePath(cacheDirectory));
    TSDFMolecule failure;
    if (!openIndex(connection, &failure.errorMessage))
        return failure;
    QSqlQuery query(connection.database);
    if (!query.exec(cBrowsableSources))
        return moleculeWithError(query.lastError().text());
    // The counts are written in the same commit that makes a source "ready", so they agree with
    // the rows; walking them costs one row per source instead of one per molecule.
    qint64 remaining = position;
    while (query.next()) {
        const qint64 count = query.value(1).toLongLong();
        if (remaining < count)
            return molecule(cacheDirectory, query.value(0).toLongLong(), remaining + 1);
        remaining -= count;
    }
    return {};
}

TSDFMolecule TSDFIndex::molecule(const QString& cacheDirectory, qint64 sourceId, qint64 moleculeNumber)
{
    TSDFMolecule result;
    TDatabaseConnection connection(databaseFilePath(cacheDirectory));
    if (!openIndex(connection, &result.errorMessage))
        return result;
    QSqlQuery query(connection.database);
    if (!execute(query,
                 QStringLiteral("SELECT s.path, s.file_name, m.offset, m.length, m.title, m.tags, s.source_size, "
                                "s.source_mtime_ms FROM molecules m JOIN sources s ON s.id=m.source_id "
                                "WHERE s.id=? AND s.enabled=1 AND s.status='ready' AND m.molecule_no=?"),
                 {sourceId, moleculeNumber}, &result.errorMessage)
        || !query.next())
        return result;

    result.sourceId = sourceId;
    result.moleculeNumber = moleculeNumber;
    result.filePath = query.value(0).toString();
    result.fileName = query.value(1).toString();
    result.title = query.value(4).toString();
    const qint64 offset = query.value(2).toLongLong();
    const qint64 length = query.value(3).toLongLong();
    if (!readTags(query.value(5).toByteArray(), result.tags)) {
        result.errorMessage = cCannotReadTags;
        return result;
    }

    const QFileInfo info(result.filePath);
    if (!isRegularFile(info)) {
        result.errorMessage = cNoLongerAvailable;
        return result;
    }
    if (info.size() != query.value(6).toLongLong() || modificationTimeMs(info) != query.value(7).toLongLong()) {
        result.errorMessage = cChangedSinceIndexed;
        return result;
    }
    QFile file(result.filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        result.errorMessage = file.errorString();
        return result;
    }
    if (!file.seek(offset)) {
        result.errorMessage = cCannotSeek;
        return result;
    }
    // A damaged row could claim any length; one that the file cannot hold is known to come up
    // short without allocating room for it first.
    if (length >= 0 && length <= file.size() - offset)
        result.record = file.read(length);
    if (result.record.size() != length) {
        result.record.clear();
        result.errorMessage = cIncompleteRecord;
        return result;
    }
    result.valid = true;
    return result;
}

bool TSDFIndex::moleculePosition(const QString& cacheDirectory, const QString& sourceFilePath, qint64 moleculeNumber,
                                 const QString& searchText, qint64& position, QString* error)
{
    if (moleculeNumber < 1 || sourceFilePath.isEmpty())
        return false;
    TDatabaseConnection connection(databaseFilePath(cacheDirectory));
    if (!openIndex(connection, error))
        return false;
    QSqlQuery sources(connection.database);
    if (!sources.exec(QStringLiteral(
            "SELECT id, path, molecule_count FROM sources WHERE enabled=1 AND status='ready' ORDER BY sort_order, id")))
        return fail(error, sources.lastError().text());

    // Paths are compared as texts, in the form of the path key: the panel passes a path that the
    // index gave it earlier, so no resolution against the file system is needed.
    const QString wantedKey = pathKey(sourceFilePath);
    const QString folded = searchText.toCaseFolded();
    const bool searching = !searchText.isEmpty();

    // Counts the matching molecules of a source, optionally only those numbered below a limit.
    auto countMatches = [&](const QString& statement, const QVariantList& values, qint64& count) -> bool {
        QSqlQuery query(connection.database);
        if (!execute(query, statement, values, error))
            return false;
        if (!query.next())
            return fail(error, query.lastError().text());
        count = query.value(0).toLongLong();
        return true;
    };

    qint64 precedingCount = 0;
    while (sources.next()) {
        const qint64 sourceId = sources.value(0).toLongLong();
        const qint64 count = sources.value(2).toLongLong();
        if (pathKey(sources.value(1).toString()) != wantedKey) {
            qint64 matching = count;
            if (searching
                && !countMatches(QStringLiteral("SELECT COUNT(*) FROM molecules WHERE source_id=? AND "
                                                "instr(search_text, ?) > 0"),
                                 {sourceId, folded}, matching))
                return false;
            precedingCount += matching;
            continue;
        }

        if (count < moleculeNumber)
            return false;
        if (!searching) {
            position = precedingCount + moleculeNumber - 1;
            return true;
        }
        QSqlQuery matches(connection.database);
        if (!execute(matches,
                     QStringLiteral(
                         "SELECT 1 FROM molecules WHERE source_id=? AND molecule_no=? AND instr(search_text, ?) > 0"),
                     {sourceId, moleculeNumber, folded}, error)
            || !matches.next())
            return false;
        qint64 before = 0;
        if (!countMatches(QStringLiteral("SELECT COUNT(*) FROM molecules WHERE source_id=? AND molecule_no<? AND "
                                         "instr(search_text, ?) > 0"),
                          {sourceId, moleculeNumber, folded}, before))
            return false;
        position = precedingCount + before;
        return true;
    }
    return false;
}
