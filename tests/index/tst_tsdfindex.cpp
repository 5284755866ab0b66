/*
 * Checks the static TSDFIndex functions against a fresh temporary folder per test, reading the
 * SQLite file directly through the testsupport helpers (sqlValue, sqlRows, sqlExec) to see what
 * each call wrote. Qt Test runs init before every test function, giving a new workDir. Cleanup
 * deletes it and then requires that no database connection is left registered. SDF fixtures are
 * written under "files/" and the index lives under "cache". The data-driven tests share one table
 * of operations from allOperations, so a single failure setup (unsupported version, deleted
 * database, removed folder, damaged schema) is tried against every operation.
 */
#include "testsupport.h"
#include "tsdfindex.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <thread>

using namespace TestSupport;

namespace {

// Sentinel put into an error string before a call that should succeed; finding it unchanged
// afterwards proves the call did not write the string at all, not even to clear it.
const QString cUntouched = QStringLiteral("text the caller put there");
// Exact texts the index is expected to report. Tests compare them with QCOMPARE, so any change of
// wording breaks them.
const QString cUnsupportedVersion = QStringLiteral("Unsupported SDF index schema version");
const QString cFileNotFound = QStringLiteral("SDF file not found");
const QString cNotAnSdfFile = QStringLiteral("Not an SDF file");

// The tables as SQLite records them: the creating statements without their IF NOT EXISTS.
const QString cSourcesSchema = QStringLiteral(
    "CREATE TABLE sources (id INTEGER PRIMARY KEY, path TEXT NOT NULL, path_key TEXT NOT NULL UNIQUE, "
    "file_name TEXT NOT NULL, source_size INTEGER NOT NULL, source_mtime_ms INTEGER NOT NULL, "
    "molecule_count INTEGER NOT NULL DEFAULT 0, enabled INTEGER NOT NULL DEFAULT 1, status TEXT NOT NULL, "
    "error_message TEXT NOT NULL DEFAULT '', sort_order INTEGER NOT NULL)");
// The composite primary key and the foreign key with ON DELETE CASCADE are part of the expected
// text. removeSourceCascades expects a removed source's molecule rows to go with it.
const QString cMoleculesSchema = QStringLiteral(
    "CREATE TABLE molecules (source_id INTEGER NOT NULL, molecule_no INTEGER NOT NULL, offset INTEGER NOT NULL, "
    "length INTEGER NOT NULL, title TEXT NOT NULL, tags BLOB NOT NULL, search_text TEXT NOT NULL, "
    "PRIMARY KEY (source_id, molecule_no), FOREIGN KEY (source_id) REFERENCES sources(id) ON DELETE CASCADE)");

// One index operation, called on a cache directory with an existing SDF file at hand; it passes
// the failure text to aError (which may be null) the way the operation reports it.
using Operation = std::function<void(const QString& aCacheDirectory, const QString& aSdfPath, QString* aError)>;

// Gives the operations that return a result record the same error contract as those that take an
// error pointer. Only a non-empty message is written, so a success leaves the caller's sentinel
// alone, as successLeavesErrorUntouched demands, and a null pointer is never dereferenced.
void copyRecordError(const QString& aErrorMessage, QString* aError)
{
    if (aError && !aErrorMessage.isEmpty())
        *aError = aErrorMessage;
}

// Each entry's name becomes the data-row tag, and return values are dropped because only the
// reported error matters. The order is significant: unsupportedSchemaVersion_data takes first() as
// initialize. Source id 1 matches the single source that addInitialized registers in
// successLeavesErrorUntouched, whose ids are expected to be {1}.
QList<std::pair<const char*, Operation>> allOperations()
{
    return {
        {"initialize", [](const QString& c, const QString&, QString* e) { TSDFIndex::initialize(c, e); }},
        {"sources", [](const QString& c, const QString&, QString* e) { TSDFIndex::sources(c, e); }},
        {"addSource",
         [](const QString& c, const QString& sdf, QString* e) {
             // Only the message survives; the id and needsIndexing are checked in their own tests.
             copyRecordError(TSDFIndex::addSource(sdf, c, true).errorMessage, e);
         }},
        {"setSourceEnabled",
         [](const QString& c, const QString&, QString* e) { TSDFIndex::setSourceEnabled(c, 1, false, e); }},
        {"setSourceOrder", [](const QString& c, const QString&, QString* e) { TSDFIndex::setSourceOrder(c, {1}, e); }},
        {"setSourceError",
         [](const QString& c, const QString&, QString* e) { TSDFIndex::setSourceError(c, 1, "it broke", e); }},
        {"removeSource", [](const QString& c, const QString&, QString* e) { TSDFIndex::removeSource(c, 1, e); }},
        {"indexSource",
         [](const QString& c, const QString& sdf, QString* e) {
             copyRecordError(TSDFIndex::indexSource(1, sdf, c, nullptr, {}).errorMessage, e);
         }},
        {"enabledMoleculeCount",
         [](const QString& c, const QString&, QString* e) { TSDFIndex::enabledMoleculeCount(c, e); }},
        {"matchingMolecules",
         [](const QString& c, const QString&, QString* e) { TSDFIndex::matchingMolecules(c, "ethanol", e); }},
        {"moleculeAt",
         [](const QString& c, const QString&, QString* e) { copyRecordError(TSDFIndex::moleculeAt(c, 0).errorMessage, e); }},
        {"molecule",
         [](const QString& c, const QString&, QString* e) {
             copyRecordError(TSDFIndex::molecule(c, 1, 1).errorMessage, e);
         }},
        {"moleculePosition",
         [](const QString& c, const QString& sdf, QString* e) {
             // Receives the out-parameter that moleculePosition requires; the value is not looked
             // at.
             qint64 position = 0;
             TSDFIndex::moleculePosition(c, sdf, 1, "ethanol", position, e);
         }},
    };
}

// One data row per operation, in the column "operation".
void addOperationRows(bool aWithInitialize)
{
    // Shared by several _data functions, so the column name must match each test's
    // QFETCH(Operation, operation).
    QTest::addColumn<Operation>("operation");
    for (const auto& [name, operation] : allOperations()) {
        // The names are const char*, so qstrcmp compares the text; == would compare pointer
        // addresses and never match.
        if (aWithInitialize || qstrcmp(name, "initialize") != 0)
            QTest::addRow("%s", name) << operation;
    }
}

QString normalizedPath(const QString& aPath)
{
    QFileInfo info(aPath);
    const QString canonical = info.canonicalFilePath();
    return QDir::cleanPath(canonical.isEmpty() ? info.absoluteFilePath() : canonical);
}

// Builds the expected path_key: native separators, then case folding. ".../Case/A.sdf" and
// ".../Case/a.sdf" give the same key, which pathsDifferingInLetterCase relies on to find one row
// for both files.
QString pathKey(const QString& aNormalizedPath)
{
    return QDir::toNativeSeparators(aNormalizedPath).toCaseFolded();
}

// Milliseconds since the epoch, the unit of the source_mtime_ms column it is compared with.
qint64 modificationTime(const QString& aPath)
{
    return QFileInfo(aPath).fileTime(QFileDevice::FileModificationTime).toMSecsSinceEpoch();
}

// Appending changes the file's size, which is what FileChange::Grew needs. Returns false if the
// open fails or the write comes up short.
bool appendToFile(const QString& aPath, const QByteArray& aBytes)
{
    QFile file(aPath);
    return file.open(QIODevice::Append) && file.write(aBytes) == aBytes.size();
}

// How reRegistration alters a registered file before adding it again. None leaves it alone, Grew
// appends a record and so changes its size, and Touched calls touchFile on it.
enum class FileChange { None, Grew, Touched };

} // namespace

// Needed so that QTest data columns and QFETCH can hold the std::function alias and the enum.
Q_DECLARE_METATYPE(Operation)
Q_DECLARE_METATYPE(FileChange)

class tst_TSDFIndex : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void databaseFilePath();
    void initializeCreatesFolderAndDatabase();
    void unsupportedSchemaVersion_data();
    void unsupportedSchemaVersion();
    void versionZeroWithSourcesTable();
    void initializeResetsInterruptedStates();
    void cacheDirectoryCannotBeCreated();
    void databaseFileDeletedWhileRunning_data();
    void databaseFileDeletedWhileRunning();
    void cacheDirectoryRemoved_data();
    void cacheDirectoryRemoved();
    void successLeavesErrorUntouched_data();
    void successLeavesErrorUntouched();
    void statementsThatCannotBePrepared_data();
    void statementsThatCannotBePrepared();

    void addSourceNewSource();
    void addSourceOnUnusableDatabase();
    void registrationStatementFails_data();
    void registrationStatementFails();
    void reRegistration_data();
    void reRegistration();
    void enableFlag_data();
    void enableFlag();
    void fileChecks_data();
    void fileChecks();
    void symbolicLink();
    void pathsDifferingInLetterCase();
    void setSourceOrder();
    void setSourceOrderIsAllOrNothing();
    void setSourceEnabledAndError();
    void removeSourceCascades();
    void concurrentOperations();

private:
    // Only the path; the folder does not exist until initialize or a test's mkpath creates it.
    QString cacheDirectory() const { return workDir->filePath("cache"); }
    // Goes through the function under test; databaseFilePath checks that function on its own.
    QString databasePath() const { return TSDFIndex::databaseFilePath(cacheDirectory()); }
    QString writeSdf(const QString& aName, const QByteArray& aBytes = sdfRecord("Ethanol")) const;
    QList<qint64> addInitialized(const QStringList& aNames);
    QVariant sourceColumn(qint64 aId, const char* aColumn) const;
    QStringList catalogueOrder() const;
    QStringList schema() const;

    // Held by pointer so that init can replace it with a new directory for each test and cleanup
    // can delete it before the connection check.
    std::unique_ptr<QTemporaryDir> workDir;
};

void tst_TSDFIndex::init()
{
    workDir = std::make_unique<QTemporaryDir>();
    QVERIFY(workDir->isValid());
}

void tst_TSDFIndex::cleanup()
{
    // Reset first so that the folder and its database are gone before checking for leftover
    // connections.
    workDir.reset();
    // A connection that an error path failed to remove would stay registered for good.
    QCOMPARE(QSqlDatabase::connectionNames(), QStringList());
}

QString tst_TSDFIndex::writeSdf(const QString& aName, const QByteArray& aBytes) const
{
    // Fixtures go under "files/", away from the cache folder. Names may contain subfolders such as
    // "real/target.sdf". qFail records a failure but does not leave the caller, so the path is
    // still returned.
    const QString path = workDir->filePath("files/" + aName);
    if (!writeFile(path, aBytes))
        QTest::qFail(qPrintable("cannot write the fixture " + path), __FILE__, __LINE__);
    return path;
}

// Registers new files in an initialized index and returns their source ids.
QList<qint64> tst_TSDFIndex::addInitialized(const QStringList& aNames)
{
    // An empty list when initialize fails, so callers' value(0) yields 0 and their "> 0" or id
    // checks fail.
    QList<qint64> ids;
    if (!TSDFIndex::initialize(cacheDirectory(), nullptr))
        return ids;
    for (const QString& name : aNames)
        ids.append(TSDFIndex::addSource(writeSdf(name), cacheDirectory(), true).sourceId);
    return ids;
}

QVariant tst_TSDFIndex::sourceColumn(qint64 aId, const char* aColumn) const
{
    // The column text is spliced into the SQL unquoted, so callers may pass expressions such as
    // "typeof(error_message) || ':' || error_message".
    return sqlValue(databasePath(), QString("SELECT %1 FROM sources WHERE id=%2").arg(aColumn).arg(aId));
}

QStringList tst_TSDFIndex::catalogueOrder() const
{
    // File names in the order sources() returns them. An error is added as a final entry, so a
    // failing QCOMPARE shows it in the diff instead of needing a separate check.
    QString error;
    QStringList names;
    for (const TSDFSource& source : TSDFIndex::sources(cacheDirectory(), &error))
        names.append(source.fileName);
    if (!error.isEmpty())
        names.append("error: " + error);
    return names;
}

// Everything the database holds besides SQLite's own entries, as "type name".
QStringList tst_TSDFIndex::schema() const
{
    QStringList entries;
    // sqlite_autoindex_ entries are the indexes SQLite makes for PRIMARY KEY and UNIQUE; leaving
    // them out keeps only what the code created. ORDER BY name makes the list stable for
    // comparison.
    const auto rows = sqlRows(databasePath(),
                              "SELECT type, name FROM sqlite_master WHERE name NOT LIKE 'sqlite_autoindex_%' ORDER BY name");
    for (const QVariantList& row : rows)
        entries.append(row.value(0).toString() + ' ' + row.value(1).toString());
    return entries;
}

void tst_TSDFIndex::databaseFilePath()
{
    // A trailing slash on the folder must not produce a doubled separator.
    QCOMPARE(TSDFIndex::databaseFilePath("/some/where/"), QString("/some/where/molvane.sqlite"));
    // A relative folder resolves against the current directory.
    QCOMPARE(TSDFIndex::databaseFilePath("relative/dir"), QDir::current().absoluteFilePath("relative/dir/molvane.sqlite"));
    // Computing the path must not create the folder.
    QVERIFY(!QFileInfo::exists("relative"));
}

void tst_TSDFIndex::initializeCreatesFolderAndDatabase()
{
    // Several missing levels; initialize must create all of them.
    const QString cache = workDir->filePath("not/yet/there");
    QString error = cUntouched;
    QVERIFY(TSDFIndex::initialize(cache, &error));
    QCOMPARE(error, cUntouched);

    const QString database = QDir(cache).filePath("molvane.sqlite");
    QVERIFY(QFileInfo(cache).isDir());
    QVERIFY(QFileInfo(database).isFile());
    // 1 is the schema version the index writes. unsupportedSchemaVersion uses 2, 42 and -1 as
    // versions it must refuse.
    QCOMPARE(sqlValue(database, "PRAGMA user_version").toInt(), 1);
    QCOMPARE(sqlValue(database, "PRAGMA journal_mode").toString(), QString("wal"));
    // Comparing the stored SQL text pins column order, constraints and defaults exactly.
    QCOMPARE(sqlValue(database, "SELECT sql FROM sqlite_master WHERE name='sources'").toString(), cSourcesSchema);
    QCOMPARE(sqlValue(database, "SELECT sql FROM sqlite_master WHERE name='molecules'").toString(), cMoleculesSchema);
    // Only the two tables and the indexes SQLite makes for the keys: no index, view or trigger of its own.
    QCOMPARE(sqlValue(database, "SELECT COUNT(*) FROM sqlite_master WHERE type <> 'table' AND "
                                "name NOT LIKE 'sqlite_autoindex_%'").toInt(), 0);
    // Exactly two tables, with no extra ones beside sources and molecules.
    QCOMPARE(sqlValue(database, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'").toInt(), 2);

    // An empty catalogue on a fresh database is no error: the sentinel stays.
    QVERIFY(TSDFIndex::sources(cache, &error).isEmpty());
    QCOMPARE(error, cUntouched);
    // Every start puts the journal mode back to WAL, also on an existing database.
    QVERIFY(sqlExec(database, "PRAGMA journal_mode=DELETE"));
    QVERIFY(TSDFIndex::initialize(cache, &error));
    QCOMPARE(error, cUntouched);
    QCOMPARE(sqlValue(database, "PRAGMA journal_mode").toString(), QString("wal"));
}

void tst_TSDFIndex::unsupportedSchemaVersion_data()
{
    // Every operation meets version 2; initialize also meets a large and a negative version.
    // first() is initialize because allOperations lists it first.
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<int>("version");
    for (const auto& [name, operation] : allOperations())
        QTest::addRow("%s", name) << operation << 2;
    QTest::addRow("initialize, version 42") << allOperations().first().second << 42;
    QTest::addRow("initialize, version -1") << allOperations().first().second << -1;
}

void tst_TSDFIndex::unsupportedSchemaVersion()
{
    QFETCH(Operation, operation);
    QFETCH(int, version);
    // sqlExec creates the database file with only user_version set and no tables, so any table
    // found later was made by the operation.
    QVERIFY(QDir().mkpath(cacheDirectory()));
    QVERIFY(sqlExec(databasePath(), QString("PRAGMA user_version=%1").arg(version)));
    const QString sdf = writeSdf("a.sdf");

    QString error;
    // Called once with an error pointer and once with null, so both ways of reporting are
    // exercised on the same refused database.
    operation(cacheDirectory(), sdf, &error);
    QCOMPARE(error, cUnsupportedVersion);
    operation(cacheDirectory(), sdf, nullptr);

    // A refused database must be left exactly as found: version unchanged, no tables created, and
    // the journal mode still "delete" (SQLite's default for a new file) rather than switched to
    // WAL.
    QCOMPARE(sqlValue(databasePath(), "PRAGMA user_version").toInt(), version);
    QCOMPARE(sqlValue(databasePath(), "SELECT COUNT(*) FROM sqlite_master").toInt(), 0);
    QCOMPARE(sqlValue(databasePath(), "PRAGMA journal_mode").toString(), QString("delete"));
}

// Version 0 with a sources table already there. initialize must keep that table and its rows, add
// only the molecules table and set version 1.
void tst_TSDFIndex::versionZeroWithSourcesTable()
{
    // What a creation that stopped after the first table leaves behind, with one more column of
    // the test's own that proves the table is not made again.
    const QString earlierSources = QString(cSourcesSchema).replace("sort_order INTEGER NOT NULL)",
                                                                   "sort_order INTEGER NOT NULL, note TEXT)");
    QVERIFY(QDir().mkpath(cacheDirectory()));
    // Made through sqlExec so the extra note column exists; finding it in the stored SQL after
    // initialize proves the table was not recreated.
    QVERIFY(sqlExec(databasePath(), earlierSources));
    QVERIFY(sqlExec(databasePath(), "INSERT INTO sources (path, path_key, file_name, source_size, source_mtime_ms, "
                                    "status, sort_order, note) VALUES ('/a.sdf', '/a.sdf', 'a.sdf', 1, 2, "
                                    "'ready', 1, 'kept')"));

    QString error;
    // QVERIFY2 prints the index's own message if initialize refuses.
    QVERIFY2(TSDFIndex::initialize(cacheDirectory(), &error), qPrintable(error));
    QCOMPARE(sqlValue(databasePath(), "PRAGMA user_version").toInt(), 1);
    QCOMPARE(sqlValue(databasePath(), "SELECT sql FROM sqlite_master WHERE name='sources'").toString(), earlierSources);
    QCOMPARE(sqlValue(databasePath(), "SELECT note FROM sources").toString(), QString("kept"));
    QCOMPARE(sqlValue(databasePath(), "SELECT sql FROM sqlite_master WHERE name='molecules'").toString(),
             cMoleculesSchema);
    // The old row is still listed through the public call.
    QCOMPARE(catalogueOrder(), QStringList{"a.sdf"});
}

void tst_TSDFIndex::initializeResetsInterruptedStates()
{
    // Trace of the expected reset by the second initialize: "queued" and "indexing" become
    // "pending", "ready" and "error" stay, and "pending" stays pending. error_message and
    // molecule_count are left alone in every row.
    const QStringList states = {"queued", "indexing", "ready", "error", "pending"};
    QVERIFY(TSDFIndex::initialize(cacheDirectory(), nullptr));
    for (const QString& state : states) {
        const qint64 id = TSDFIndex::addSource(writeSdf(state + ".sdf"), cacheDirectory(), true).sourceId;
        // Written straight into the table, since the public calls cannot put a row into each of
        // these states.
        QVERIFY(sqlExec(databasePath(), QString("UPDATE sources SET status='%1', error_message='left by %1', "
                                                "molecule_count=3 WHERE id=%2").arg(state).arg(id)));
    }

    QString error = cUntouched;
    QVERIFY(TSDFIndex::initialize(cacheDirectory(), &error));
    QCOMPARE(error, cUntouched);

    const auto rows = sqlRows(databasePath(), "SELECT file_name, status, error_message, molecule_count FROM sources ORDER BY id");
    QCOMPARE(rows.size(), states.size());
    // Indexed in the same order as states because the rows are read ORDER BY id, and ids follow
    // the order of insertion.
    const QStringList expectedStates = {"pending", "pending", "ready", "error", "pending"};
    for (int i = 0; i < rows.size(); ++i) {
        QCOMPARE(rows[i].value(1).toString(), expectedStates[i]);
        QCOMPARE(rows[i].value(2).toString(), "left by " + states[i]);
        QCOMPARE(rows[i].value(3).toInt(), 3);
    }
}

void tst_TSDFIndex::cacheDirectoryCannotBeCreated()
{
    // A regular file where a parent folder should be; root may create folders anywhere else.
    const QString blocker = workDir->filePath("blocker");
    // 12 bytes; size and type are checked afterwards to prove initialize did not replace the file
    // with a folder.
    QVERIFY(writeFile(blocker, "not a folder"));
    const QString cache = blocker + "/cache";

    QString error;
    QVERIFY(!TSDFIndex::initialize(cache, &error));
    // The exact message for a folder that cannot be made.
    QCOMPARE(error, QString("Cannot create the Molvane cache directory"));
    QVERIFY(!TSDFIndex::initialize(cache, nullptr));
    QVERIFY(QFileInfo(blocker).isFile());
    QCOMPARE(QFileInfo(blocker).size(), qint64(12));
}

void tst_TSDFIndex::databaseFileDeletedWhileRunning_data()
{
    // Includes initialize: every operation must cope with the database file vanishing.
    addOperationRows(true);
}

void tst_TSDFIndex::databaseFileDeletedWhileRunning()
{
    QFETCH(Operation, operation);
    // value(0) > 0 checks both that initialize worked and that addSource gave a real id.
    QVERIFY(addInitialized({"a.sdf"}).value(0) > 0);
    // In WAL mode SQLite keeps "-wal" and "-shm" files beside the database; all three go so that
    // nothing of the old database is left.
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(databasePath() + suffix);
    QVERIFY(!QFileInfo::exists(databasePath()));

    // b.sdf is written after the removal. Each operation, even a read-only one, is expected to
    // leave a fresh version-1 database with both tables and without the old a.sdf row.
    operation(cacheDirectory(), writeSdf("b.sdf"), nullptr);

    QCOMPARE(sqlValue(databasePath(), "PRAGMA user_version").toInt(), 1);
    QCOMPARE(schema(), (QStringList{"table molecules", "table sources"}));
    QCOMPARE(sqlValue(databasePath(), "SELECT COUNT(*) FROM sources WHERE file_name='a.sdf'").toInt(), 0);
}

void tst_TSDFIndex::cacheDirectoryRemoved_data()
{
    // initialize is the one operation that creates the folder again.
    addOperationRows(false);
}

void tst_TSDFIndex::cacheDirectoryRemoved()
{
    QFETCH(Operation, operation);
    const QString sdf = writeSdf("a.sdf");
    // The database is first made, then the whole cache folder is deleted.
    QVERIFY(TSDFIndex::initialize(cacheDirectory(), nullptr));
    QVERIFY(QDir(cacheDirectory()).removeRecursively());

    QString error;
    operation(cacheDirectory(), sdf, &error);
    // Every operation except initialize must report an error on a missing folder.
    QVERIFY(!error.isEmpty());
    operation(cacheDirectory(), sdf, nullptr);
    // ...and must not create the folder again, unlike the database recreation in
    // databaseFileDeletedWhileRunning.
    QVERIFY(!QFileInfo::exists(cacheDirectory()));
}

void tst_TSDFIndex::successLeavesErrorUntouched_data()
{
    addOperationRows(true);
}

void tst_TSDFIndex::successLeavesErrorUntouched()
{
    QFETCH(Operation, operation);
    const QString sdf = writeSdf("a.sdf");
    // b.sdf becomes source 1, which the fixed id 1 in allOperations refers to. a.sdf stays
    // unregistered, so the addSource row registers a new file.
    QCOMPARE(addInitialized({"b.sdf"}), QList<qint64>{1});

    // Sentinel checked after a call that must succeed; the second call checks that a null pointer
    // is accepted on success too.
    QString error = cUntouched;
    operation(cacheDirectory(), sdf, &error);
    QCOMPARE(error, cUntouched);
    operation(cacheDirectory(), sdf, nullptr);
}

// Operations missing from the hash get an empty reason from value(), meaning they must succeed on
// this database and report nothing.
void tst_TSDFIndex::statementsThatCannotBePrepared_data()
{
    // What each operation meets on the damaged database: SQLite's reason for refusing the
    // statement, or nothing when the operation's statements do not touch what is missing.
    const QHash<QString, QString> reasons = {
        {"addSource", "no such column: path_key"},      {"indexSource", "no such table: molecules"},
        {"matchingMolecules", "no such table: molecules"}, {"moleculeAt", "no such table: molecules"},
        {"molecule", "no such table: molecules"},        {"moleculePosition", "no such table: molecules"},
    };
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QString>("reason");
    for (const auto& [name, operation] : allOperations())
        QTest::addRow("%s", name) << operation << reasons.value(name);
}

void tst_TSDFIndex::statementsThatCannotBePrepared()
{
    QFETCH(Operation, operation);
    QFETCH(QString, reason);
    // Schema version 1, but the sources table lacks path_key and there is no molecules table.
    const QString sdf = writeSdf("a.sdf");
    QVERIFY(QDir().mkpath(cacheDirectory()));
    // Drops the path_key column definition from the expected schema text. The inserted row gives
    // source 1 a real file and a molecule count of 1.
    QVERIFY(sqlExec(databasePath(), QString(cSourcesSchema).remove(" path_key TEXT NOT NULL UNIQUE,")));
    QVERIFY(sqlExec(databasePath(), QString("INSERT INTO sources (id, path, file_name, source_size, source_mtime_ms, "
                                            "molecule_count, status, sort_order) VALUES (1, '%1', 'a.sdf', 1, 2, 1, "
                                            "'ready', 1)").arg(sdf)));
    // Version 1 gets past the version check, so any failure must come from preparing a statement
    // against the damaged tables.
    QVERIFY(sqlExec(databasePath(), "PRAGMA user_version=1"));

    QString error;
    operation(cacheDirectory(), sdf, &error);
    // contains rather than equality, because the reported message may wrap SQLite's reason in more
    // text.
    if (reason.isEmpty())
        QCOMPARE(error, QString());
    else
        QVERIFY2(error.contains(reason), qPrintable(error));
}

void tst_TSDFIndex::addSourceNewSource()
{
    QVERIFY(TSDFIndex::initialize(cacheDirectory(), nullptr));
    const QString first = writeSdf("first.sdf");
    const QString second = writeSdf("second.sdf", sdfRecord("Ethanol") + sdfRecord("Methanol"));

    // A new source is enabled even when the caller asks to leave the flag alone.
    const TSDFAddSourceResult result = TSDFIndex::addSource(first, cacheDirectory(), false);
    QCOMPARE(result.errorMessage, QString());
    QVERIFY(result.sourceId > 0);
    // The stored and returned path is the normalized one, not necessarily the text passed in.
    QCOMPARE(result.filePath, normalizedPath(first));
    // A new source always needs indexing.
    QVERIFY(result.needsIndexing);

    const qint64 id = result.sourceId;
    QCOMPARE(sourceColumn(id, "path").toString(), normalizedPath(first));
    QCOMPARE(sourceColumn(id, "path_key").toString(), pathKey(normalizedPath(first)));
    QCOMPARE(sourceColumn(id, "file_name").toString(), QString("first.sdf"));
    QCOMPARE(sourceColumn(id, "source_size").toLongLong(), QFileInfo(first).size());
    QCOMPARE(sourceColumn(id, "source_mtime_ms").toLongLong(), modificationTime(first));
    QCOMPARE(sourceColumn(id, "molecule_count").toLongLong(), qint64(0));
    QCOMPARE(sourceColumn(id, "enabled").toInt(), 1);
    QCOMPARE(sourceColumn(id, "status").toString(), QString("queued"));
    // typeof shows that error_message holds an empty text value, not NULL.
    QCOMPARE(sourceColumn(id, "typeof(error_message) || ':' || error_message").toString(), QString("text:"));
    // The first source gets position 1 and the next gets 2; setSourceOrder later shows how
    // positions continue after a reorder.
    QCOMPARE(sourceColumn(id, "sort_order").toInt(), 1);

    const TSDFAddSourceResult next = TSDFIndex::addSource(second, cacheDirectory(), true);
    QVERIFY(next.sourceId > id);
    QCOMPARE(sourceColumn(next.sourceId, "sort_order").toInt(), 2);

    QString error;
    const QList<TSDFSource> sources = TSDFIndex::sources(cacheDirectory(), &error);
    QCOMPARE(error, QString());
    QCOMPARE(sources.size(), 2);
    // The first source is listed first because its sort_order 1 is below the second's 2.
    const TSDFSource& listed = sources.first();
    QCOMPARE(listed.id, id);
    QCOMPARE(listed.filePath, normalizedPath(first));
    QCOMPARE(listed.fileName, QString("first.sdf"));
    QCOMPARE(listed.moleculeCount, qint64(0));
    QCOMPARE(listed.enabled, true);
    QCOMPARE(listed.status, QString("queued"));
    QCOMPARE(listed.errorMessage, QString(""));
}

void tst_TSDFIndex::addSourceOnUnusableDatabase()
{
    QVERIFY(QDir().mkpath(cacheDirectory()));
    // A database with only version 2 set and no tables.
    QVERIFY(sqlExec(databasePath(), "PRAGMA user_version=2"));
    const QString sdf = writeSdf("a.sdf");

    const TSDFAddSourceResult result = TSDFIndex::addSource(sdf, cacheDirectory(), true);
    QCOMPARE(result.errorMessage, cUnsupportedVersion);
    // On a refused database the normalized path is still returned, whereas fileChecks expects an
    // empty path when the file itself is refused.
    QCOMPARE(result.filePath, normalizedPath(sdf));
    QCOMPARE(result.sourceId, qint64(0));
    QVERIFY(!result.needsIndexing);
}

void tst_TSDFIndex::registrationStatementFails_data()
{
    QTest::addColumn<bool>("known");
    QTest::addRow("update of a known file") << true;
    QTest::addRow("insert of a new file") << false;
}

// A trigger makes the UPDATE of a known file, or the INSERT of a new one, abort with "refused".
// The result must carry the database's reason. A known file still reports its id and needsIndexing
// true, and a new file reports 0 and false.
void tst_TSDFIndex::registrationStatementFails()
{
    QFETCH(bool, known);
    const qint64 id = addInitialized({"known.sdf"}).value(0);
    QVERIFY(sqlExec(databasePath(), QString("UPDATE sources SET status='ready' WHERE id=%1").arg(id)));
    // The known case reuses the file that addInitialized wrote.
    const QString path = known ? workDir->filePath("files/known.sdf") : writeSdf("new.sdf");
    // The known file changed, so that the refused update still knows it must be indexed again.
    QVERIFY(touchFile(path));
    QVERIFY(sqlExec(databasePath(), QString("CREATE TRIGGER refuse BEFORE %1 ON sources BEGIN "
                                            "SELECT RAISE(ABORT, 'refused'); END").arg(known ? "UPDATE" : "INSERT")));

    const TSDFAddSourceResult result = TSDFIndex::addSource(path, cacheDirectory(), true);
    QVERIFY2(result.errorMessage.contains("refused"), qPrintable(result.errorMessage));
    QCOMPARE(result.filePath, normalizedPath(path));
    QCOMPARE(result.sourceId, known ? id : qint64(0));
    QCOMPARE(result.needsIndexing, known);
    // No second row appeared.
    QCOMPARE(sqlValue(databasePath(), "SELECT COUNT(*) FROM sources").toInt(), 1);
    // Nothing of the row was rewritten.
    QCOMPARE(sourceColumn(id, "status").toString(), QString("ready"));
    // The stored time still differs from the file's, so the refused update left the row as it was.
    QVERIFY(sourceColumn(id, "source_mtime_ms").toLongLong() != modificationTime(path));
}

// Expected rule: an unchanged file in state "ready", "queued" or "indexing" needs no new indexing.
// "error", "pending", and any unknown word (the comparison is case sensitive, so "Ready" counts as
// unknown) do need it. Any change of size or modification time always does.
void tst_TSDFIndex::reRegistration_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<FileChange>("change");
    QTest::addColumn<bool>("needsIndexing");

    const auto unchanged = FileChange::None;
    QTest::addRow("ready, unchanged") << "ready" << unchanged << false;
    QTest::addRow("queued, unchanged") << "queued" << unchanged << false;
    QTest::addRow("indexing, unchanged") << "indexing" << unchanged << false;
    QTest::addRow("error, unchanged") << "error" << unchanged << true;
    QTest::addRow("pending, unchanged") << "pending" << unchanged << true;
    QTest::addRow("unknown word, unchanged") << "Ready" << unchanged << true;
    QTest::addRow("ready, grew") << "ready" << FileChange::Grew << true;
    QTest::addRow("ready, touched") << "ready" << FileChange::Touched << true;
    QTest::addRow("queued, grew") << "queued" << FileChange::Grew << true;
    QTest::addRow("indexing, touched") << "indexing" << FileChange::Touched << true;
    QTest::addRow("error, grew") << "error" << FileChange::Grew << true;
    QTest::addRow("pending, touched") << "pending" << FileChange::Touched << true;
}

void tst_TSDFIndex::reRegistration()
{
    QFETCH(QString, state);
    QFETCH(FileChange, change);
    QFETCH(bool, needsIndexing);

    const qint64 id = addInitialized({"a.sdf"}).value(0);
    QVERIFY(id > 0);
    const QString path = workDir->filePath("files/a.sdf");
    // A stale path and file name show that re-registration rewrites both from the file.
    // molecule_count 7 shows which columns are kept.
    QVERIFY(sqlExec(databasePath(), QString("UPDATE sources SET status='%1', error_message='old failure', "
                                            "molecule_count=7, path='/stale/old.sdf', file_name='old.sdf' "
                                            "WHERE id=%2").arg(state).arg(id)));
    if (change == FileChange::Grew)
        QVERIFY(appendToFile(path, sdfRecord("Methanol")));
    if (change == FileChange::Touched)
        QVERIFY(touchFile(path));

    // enable false: since the row is already enabled, the flag must stay 1.
    const TSDFAddSourceResult result = TSDFIndex::addSource(path, cacheDirectory(), false);
    QCOMPARE(result.errorMessage, QString());
    QCOMPARE(result.sourceId, id);
    QCOMPARE(result.filePath, normalizedPath(path));
    QCOMPARE(result.needsIndexing, needsIndexing);

    QCOMPARE(sqlValue(databasePath(), "SELECT COUNT(*) FROM sources").toInt(), 1);
    // When indexing is needed the status becomes "queued" and the old message is cleared;
    // otherwise status and message stay as they were.
    QCOMPARE(sourceColumn(id, "status").toString(), needsIndexing ? QString("queued") : state);
    QCOMPARE(sourceColumn(id, "error_message").toString(), needsIndexing ? QString("") : QString("old failure"));
    // The molecule count stays until indexing runs, in either case.
    QCOMPARE(sourceColumn(id, "molecule_count").toInt(), 7);
    QCOMPARE(sourceColumn(id, "path").toString(), normalizedPath(path));
    QCOMPARE(sourceColumn(id, "path_key").toString(), pathKey(normalizedPath(path)));
    QCOMPARE(sourceColumn(id, "file_name").toString(), QString("a.sdf"));
    QCOMPARE(sourceColumn(id, "source_size").toLongLong(), QFileInfo(path).size());
    QCOMPARE(sourceColumn(id, "source_mtime_ms").toLongLong(), modificationTime(path));
    QCOMPARE(sourceColumn(id, "sort_order").toInt(), 1);
    QCOMPARE(sourceColumn(id, "enabled").toInt(), 1);
}

// Passing true turns the flag on; passing false never turns it off. So addSource can only enable a
// source.
void tst_TSDFIndex::enableFlag_data()
{
    QTest::addColumn<bool>("enabledBefore");
    QTest::addColumn<bool>("enable");
    QTest::addColumn<int>("enabledAfter");
    QTest::addRow("disabled, re-enabled") << false << true << 1;
    QTest::addRow("disabled, left alone") << false << false << 0;
    QTest::addRow("enabled, left alone") << true << false << 1;
    QTest::addRow("enabled, enabled") << true << true << 1;
}

void tst_TSDFIndex::enableFlag()
{
    QFETCH(bool, enabledBefore);
    QFETCH(bool, enable);
    QFETCH(int, enabledAfter);

    const qint64 id = addInitialized({"a.sdf"}).value(0);
    QVERIFY(TSDFIndex::setSourceEnabled(cacheDirectory(), id, enabledBefore, nullptr));
    // The file is unchanged and its status is still "queued" from the first registration, so no
    // indexing is needed; the reRegistration rows expect the same.
    QVERIFY(!TSDFIndex::addSource(workDir->filePath("files/a.sdf"), cacheDirectory(), enable).needsIndexing);
    QCOMPARE(sourceColumn(id, "enabled").toInt(), enabledAfter);
}

void tst_TSDFIndex::fileChecks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("expectedError");
    // The existence check comes before the extension check: a missing .txt reports "not found",
    // not "not an SDF". A folder named x.sdf counts as not found. The extension must be a final
    // ".sdf" in any letter case, so ".sdf.bak", ".sdf.gz" and a bare "sdf" are refused.
    QTest::addRow("missing .txt") << "x.txt" << "missing" << cFileNotFound;
    QTest::addRow("missing .sdf") << "x.sdf" << "missing" << cFileNotFound;
    QTest::addRow("directory named .sdf") << "x.sdf" << "directory" << cFileNotFound;
    QTest::addRow(".sdf.bak") << "x.sdf.bak" << "file" << cNotAnSdfFile;
    QTest::addRow(".sdf.gz") << "x.sdf.gz" << "file" << cNotAnSdfFile;
    QTest::addRow(".txt") << "x.txt" << "file" << cNotAnSdfFile;
    QTest::addRow("no dot") << "sdf" << "file" << cNotAnSdfFile;
    QTest::addRow(".SDF") << "X.SDF" << "file" << QString();
    QTest::addRow(".Sdf") << "x.Sdf" << "file" << QString();
}

void tst_TSDFIndex::fileChecks()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, expectedError);

    const QString path = workDir->filePath("files/" + name);
    // Both folders exist but the database does not, so its absence afterwards shows the refused
    // call never opened it.
    QVERIFY(QDir().mkpath(workDir->filePath("files")));
    QVERIFY(QDir().mkpath(cacheDirectory()));
    if (kind == "directory")
        QVERIFY(QDir().mkpath(path));
    if (kind == "file")
        writeSdf(name);

    // No database yet: a refused file must not even create it.
    const TSDFAddSourceResult result = TSDFIndex::addSource(path, cacheDirectory(), true);
    QCOMPARE(result.errorMessage, expectedError);
    if (!expectedError.isEmpty()) {
        QCOMPARE(result.sourceId, qint64(0));
        // Unlike a database refusal, a file refusal returns no path.
        QCOMPARE(result.filePath, QString());
        QVERIFY(!result.needsIndexing);
        QVERIFY(!QFileInfo::exists(databasePath()));
        return;
    }
    QVERIFY(result.sourceId > 0);
    QVERIFY(result.needsIndexing);
    // The accepted file is listed under the name it was given, in whatever letter case.
    QCOMPARE(catalogueOrder(), QStringList{name});
}

void tst_TSDFIndex::symbolicLink()
{
    QVERIFY(TSDFIndex::initialize(cacheDirectory(), nullptr));
    const QString target = writeSdf("real/target.sdf");
    const QString link = workDir->filePath("files/links/link.sdf");
    QVERIFY(QDir().mkpath(QFileInfo(link).path()));
    QVERIFY(QFile::link(target, link));

    // Through the link, the stored path is the target's resolved path, while file_name comes from
    // the name the caller used, "link.sdf".
    const TSDFAddSourceResult viaLink = TSDFIndex::addSource(link, cacheDirectory(), true);
    QCOMPARE(viaLink.errorMessage, QString());
    QCOMPARE(viaLink.filePath, normalizedPath(target));
    QCOMPARE(sourceColumn(viaLink.sourceId, "path").toString(), normalizedPath(target));
    QCOMPARE(sourceColumn(viaLink.sourceId, "file_name").toString(), QString("link.sdf"));

    const TSDFAddSourceResult direct = TSDFIndex::addSource(target, cacheDirectory(), true);
    QCOMPARE(direct.errorMessage, QString());
    // Adding the target directly finds the same row by its key and needs no indexing, since the
    // file is unchanged and still queued.
    QCOMPARE(direct.sourceId, viaLink.sourceId);
    QVERIFY(!direct.needsIndexing);
    // That second registration rewrote file_name to the target's own name.
    QCOMPARE(catalogueOrder(), QStringList{"target.sdf"});
}

void tst_TSDFIndex::pathsDifferingInLetterCase()
{
    QVERIFY(TSDFIndex::initialize(cacheDirectory(), nullptr));
    const QString upper = writeSdf("Case/A.sdf");
    const QString lower = writeSdf("Case/a.sdf", sdfRecord("Ethanol") + sdfRecord("Methanol"));
    // On a file system that ignores letter case, the second write replaced the first, so both
    // paths show the two-record size; the test only makes sense when they differ.
    if (QFileInfo(upper).size() == QFileInfo(lower).size())
        QSKIP("The file system does not tell the two letter cases apart");

    const TSDFAddSourceResult first = TSDFIndex::addSource(upper, cacheDirectory(), true);
    const TSDFAddSourceResult second = TSDFIndex::addSource(lower, cacheDirectory(), true);
    QCOMPARE(second.errorMessage, QString());
    // The case-folded key matches, so the second file updates the first file's row instead of
    // making its own.
    QCOMPARE(second.sourceId, first.sourceId);
    QCOMPARE(second.filePath, normalizedPath(lower));
    QVERIFY(second.needsIndexing); // the other file has another size

    QCOMPARE(sqlValue(databasePath(), "SELECT COUNT(*) FROM sources").toInt(), 1);
    // The row now describes the lower-case file: its path, name and size. The key keeps the first
    // file's folded form, which equals the second's.
    QCOMPARE(sourceColumn(first.sourceId, "path").toString(), normalizedPath(lower));
    QCOMPARE(sourceColumn(first.sourceId, "path_key").toString(), pathKey(normalizedPath(upper)));
    QCOMPARE(sourceColumn(first.sourceId, "file_name").toString(), QString("a.sdf"));
    QCOMPARE(sourceColumn(first.sourceId, "source_size").toLongLong(), QFileInfo(lower).size());
}

void tst_TSDFIndex::setSourceOrder()
{
    const QList<qint64> ids = addInitialized({"a.sdf", "b.sdf", "c.sdf"});
    QCOMPARE(ids.size(), 3);
    const qint64 a = ids[0], b = ids[1], c = ids[2];

    QString error = cUntouched;
    // Each id takes its index in the list: c=0, a=1, b=2.
    QVERIFY(TSDFIndex::setSourceOrder(cacheDirectory(), {c, a, b}, &error));
    QCOMPARE(error, cUntouched);
    QCOMPARE(sourceColumn(c, "sort_order").toInt(), 0);
    QCOMPARE(sourceColumn(a, "sort_order").toInt(), 1);
    QCOMPARE(sourceColumn(b, "sort_order").toInt(), 2);
    QCOMPARE(catalogueOrder(), (QStringList{"c.sdf", "a.sdf", "b.sdf"}));

    // After a reorder of three the next source takes 3 and still comes last.
    const qint64 d = TSDFIndex::addSource(writeSdf("d.sdf"), cacheDirectory(), true).sourceId;
    // The test expects 3, one above the highest value 2 left by the reorder, not the count of
    // sources plus one.
    QCOMPARE(sourceColumn(d, "sort_order").toInt(), 3);
    QCOMPARE(catalogueOrder(), (QStringList{"c.sdf", "a.sdf", "b.sdf", "d.sdf"}));

    // Sources left out keep their value and tie with the new positions; ties go by id.
    QVERIFY(TSDFIndex::setSourceOrder(cacheDirectory(), {d, b}, &error));
    // Trace: d=0 and b=1 are set, while c keeps 0 and a keeps 1. The 0s sort by id (c before d),
    // then the 1s (a before b).
    QCOMPARE(catalogueOrder(), (QStringList{"c.sdf", "d.sdf", "a.sdf", "b.sdf"}));

    // An id given twice ends with its later position; unknown ids and an empty list change nothing.
    QVERIFY(TSDFIndex::setSourceOrder(cacheDirectory(), {a, b, 999, c, d, a}, &error));
    // Trace: a=0, b=1, 999=2 (matching no row), c=3, d=4, then a=5 overwrites a's 0. The order
    // becomes b, c, d, a.
    QCOMPARE(sourceColumn(a, "sort_order").toInt(), 5);
    QCOMPARE(catalogueOrder(), (QStringList{"b.sdf", "c.sdf", "d.sdf", "a.sdf"}));
    QVERIFY(TSDFIndex::setSourceOrder(cacheDirectory(), {}, &error));
    QCOMPARE(catalogueOrder(), (QStringList{"b.sdf", "c.sdf", "d.sdf", "a.sdf"}));
    QCOMPARE(error, cUntouched);
}

void tst_TSDFIndex::setSourceOrderIsAllOrNothing()
{
    const QList<qint64> ids = addInitialized({"a.sdf", "b.sdf", "c.sdf"});
    QCOMPARE(ids.size(), 3);
    // Starting positions c=0, a=1, b=2.
    QVERIFY(TSDFIndex::setSourceOrder(cacheDirectory(), {ids[2], ids[0], ids[1]}, nullptr));

    // A real failure of the second update of the transaction.
    QVERIFY(sqlExec(databasePath(), QString("CREATE TRIGGER refuse_order BEFORE UPDATE OF sort_order ON sources "
                                            "WHEN NEW.id = %1 BEGIN SELECT RAISE(ABORT, 'order refused'); END")
                                        .arg(ids[1])));
    QString error;
    QVERIFY(!TSDFIndex::setSourceOrder(cacheDirectory(), {ids[0], ids[1], ids[2]}, &error));
    QVERIFY2(error.contains("order refused"), qPrintable(error));
    // Dropped so that the next call can succeed.
    QVERIFY(sqlExec(databasePath(), "DROP TRIGGER refuse_order"));

    // ids[0] is back at 1, so its earlier update was undone along with the rest.
    QCOMPARE(sourceColumn(ids[2], "sort_order").toInt(), 0);
    QCOMPARE(sourceColumn(ids[0], "sort_order").toInt(), 1);
    QCOMPARE(sourceColumn(ids[1], "sort_order").toInt(), 2);
    QCOMPARE(catalogueOrder(), (QStringList{"c.sdf", "a.sdf", "b.sdf"}));
    // The failed call left no transaction behind: the next write goes through.
    QVERIFY(TSDFIndex::setSourceOrder(cacheDirectory(), {ids[0], ids[1], ids[2]}, &error));
    QCOMPARE(catalogueOrder(), (QStringList{"a.sdf", "b.sdf", "c.sdf"}));
}

void tst_TSDFIndex::setSourceEnabledAndError()
{
    const qint64 id = addInitialized({"a.sdf"}).value(0);
    QString error = cUntouched;

    QVERIFY(TSDFIndex::setSourceEnabled(cacheDirectory(), id, false, &error));
    QCOMPARE(sourceColumn(id, "enabled").toInt(), 0);
    QCOMPARE(TSDFIndex::sources(cacheDirectory(), &error).value(0).enabled, false);
    QVERIFY(TSDFIndex::setSourceEnabled(cacheDirectory(), id, true, &error));
    QCOMPARE(sourceColumn(id, "enabled").toInt(), 1);

    // setSourceError sets status "error" and the message, but leaves enabled and sort_order alone.
    QVERIFY(TSDFIndex::setSourceError(cacheDirectory(), id, "SDF file not found", &error));
    const TSDFSource source = TSDFIndex::sources(cacheDirectory(), &error).value(0);
    QCOMPARE(source.status, QString("error"));
    QCOMPARE(source.errorMessage, QString("SDF file not found"));
    QCOMPARE(source.enabled, true);
    QCOMPARE(sourceColumn(id, "sort_order").toInt(), 1);

    // Ids that match nothing are no failure.
    QVERIFY(TSDFIndex::setSourceEnabled(cacheDirectory(), 999, false, &error));
    QVERIFY(TSDFIndex::setSourceError(cacheDirectory(), 999, "gone", &error));
    QVERIFY(TSDFIndex::removeSource(cacheDirectory(), 999, &error));
    QCOMPARE(error, cUntouched);
    QCOMPARE(catalogueOrder(), QStringList{"a.sdf"});
}

void tst_TSDFIndex::removeSourceCascades()
{
    QVERIFY(TSDFIndex::initialize(cacheDirectory(), nullptr));
    const qint64 kept = TSDFIndex::addSource(writeSdf("kept.sdf"), cacheDirectory(), true).sourceId;
    const qint64 removed = TSDFIndex::addSource(writeSdf("removed.sdf"), cacheDirectory(), true).sourceId;
    for (const qint64 id : {kept, removed}) {
        for (int number = 1; number <= 3; ++number) {
            // Three molecule rows per source are inserted directly, with a four-byte tags blob and
            // placeholder texts.
            QVERIFY(sqlExec(databasePath(), QString("INSERT INTO molecules VALUES (%1, %2, 0, 10, 't', X'00000000', 't')")
                                                .arg(id).arg(number)));
        }
    }

    QString error = cUntouched;
    QVERIFY(TSDFIndex::removeSource(cacheDirectory(), removed, &error));
    QCOMPARE(error, cUntouched);
    QCOMPARE(catalogueOrder(), QStringList{"kept.sdf"});
    // Only the removed source's molecules go; the kept source keeps all three.
    QCOMPARE(sqlValue(databasePath(), QString("SELECT COUNT(*) FROM molecules WHERE source_id=%1").arg(removed)).toInt(), 0);
    QCOMPARE(sqlValue(databasePath(), QString("SELECT COUNT(*) FROM molecules WHERE source_id=%1").arg(kept)).toInt(), 3);
}

void tst_TSDFIndex::concurrentOperations()
{
    QVERIFY(TSDFIndex::initialize(cacheDirectory(), nullptr));
    constexpr int cFilesPerThread = 40;
    QStringList files[2];
    for (int thread = 0; thread < 2; ++thread) {
        for (int i = 0; i < cFilesPerThread; ++i)
            files[thread].append(writeSdf(QString("t%1/f%2.sdf").arg(thread).arg(i)));
    }

    // One failure list per thread, compared only after join, so the QTest macros run only on the
    // test's own thread.
    QStringList failures[2];
    const QString cache = cacheDirectory();
    // The folder is captured by value. The lists are passed through std::cref and std::ref because
    // std::thread otherwise copies its arguments, and the failures would be lost.
    auto work = [cache](const QStringList& aFiles, QStringList& aFailures) {
        for (const QString& file : aFiles) {
            const TSDFAddSourceResult result = TSDFIndex::addSource(file, cache, true);
            // A zero id counts as a failure even with no message.
            if (!result.errorMessage.isEmpty() || result.sourceId == 0)
                aFailures.append("addSource: " + result.errorMessage);
            QString error;
            TSDFIndex::sources(cache, &error);
            if (!error.isEmpty())
                aFailures.append("sources: " + error);
            // Uses the id from this iteration's addSource, so a failed registration may show up
            // here too.
            if (!TSDFIndex::setSourceEnabled(cache, result.sourceId, true, &error))
                aFailures.append("setSourceEnabled: " + error);
        }
    };
    std::thread first(work, std::cref(files[0]), std::ref(failures[0]));
    std::thread second(work, std::cref(files[1]), std::ref(failures[1]));
    // Both joins come before the lists are read.
    first.join();
    second.join();

    QCOMPARE(failures[0], QStringList());
    QCOMPARE(failures[1], QStringList());
    QCOMPARE(TSDFIndex::sources(cacheDirectory(), nullptr).size(), 2 * cFilesPerThread);
    // One distinct position per source.
    QCOMPARE(sqlValue(databasePath(), "SELECT COUNT(DISTINCT sort_order) FROM sources").toInt(), 2 * cFilesPerThread);
}

// Runs the suite with a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(tst_TSDFIndex)
#include "tst_tsdfindex.moc"
