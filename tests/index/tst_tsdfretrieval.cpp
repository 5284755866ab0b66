/*
 * Tests reading back from the SDF index kept by TSDFIndex: browsing by position, text search,
 * fetching one molecule with its record and tags, finding a molecule's position, and how damaged
 * files or rows are reported. Each test function and data row gets a fresh temporary directory
 * from init, with the index initialized in its cache subdirectory and fixtures written under
 * files/. Fixtures are indexed through indexFile, and damage is applied by editing the database
 * directly with SQL. One test runs indexing on a worker thread and checks that concurrent readers
 * see only the state before or after the run. Another compares the index against the RDKit parser
 * on sample files when they are installed.
 */
#include "testsupport.h"
#include "tsdfindex.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTest>

#include <GraphMol/FileParsers/MolSupplier.h>
#include <GraphMol/ROMol.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

using namespace TestSupport;

namespace {

// Sentinel put into error outputs before a call; finding it unchanged afterwards shows the call
// left the error output alone.
const QString cUntouched = QStringLiteral("text the caller put there");
// Messages TSDFIndex::molecule is expected to report when the source file is missing or differs
// from what was indexed, or the stored tags are unreadable.
const QString cNoLongerAvailable = QStringLiteral("Source SDF file is no longer available");
const QString cChanged = QStringLiteral("Source SDF file has changed since it was indexed");
const QString cTagsUnreadable = QStringLiteral("Cannot read SDF tags from the index");

// Damages an indexed source (its file or its rows) in one way; returns whether that worked.
using Damage = std::function<bool(const QString& aSdfPath, const QString& aDatabasePath, qint64 aSourceId)>;

// The Damage runs an UPDATE on molecule 2 of the given source, with aAssignment inserted verbatim
// as the SET clause. For example, "offset=-1" on source 7 gives "UPDATE molecules SET offset=-1
// WHERE source_id=7 AND molecule_no=2". The SDF path is ignored, and success is whatever sqlExec
// returns.
Damage setColumn(const QString& aAssignment)
{
    return [aAssignment](const QString&, const QString& aDatabasePath, qint64 aSourceId) {
        return sqlExec(aDatabasePath, QString("UPDATE molecules SET %1 WHERE source_id=%2 AND molecule_no=2")
                                          .arg(aAssignment).arg(aSourceId));
    };
}

// Overwrites molecule 2's stored tags with the bytes spelled in aHex, written as an SQL blob
// literal.
Damage setTags(const char* aHex)
{
    return setColumn(QString("tags=X'%1'").arg(QString::fromLatin1(aHex)));
}

// Formats a key as "source:number", so source 3, molecule 2 gives "3:2"; lists of keys then
// compare as readable string lists when a QCOMPARE fails.
QString describe(const TSDFMoleculeKey& aKey)
{
    return QString("%1:%2").arg(aKey.sourceId).arg(aKey.moleculeNumber);
}

// Keeps the input order, so comparing the results also checks the order the index returned.
QStringList describe(const QList<TSDFMoleculeKey>& aKeys)
{
    QStringList keys;
    for (const TSDFMoleculeKey& key : aKeys)
        keys.append(describe(key));
    return keys;
}

// What differs from the empty molecule, as a readable text; empty when nothing does.
QString differenceFromEmpty(const TSDFMolecule& aMolecule)
{
    // One label per group of fields that differs from its default, joined with ", "; an empty
    // result means the molecule is entirely default, error message included.
    QStringList filled;
    if (aMolecule.sourceId != 0 || aMolecule.moleculeNumber != 0)
        filled.append("key " + describe({aMolecule.sourceId, aMolecule.moleculeNumber}));
    // filePath counts as filled, but only fileName and title are printed.
    if (!aMolecule.filePath.isEmpty() || !aMolecule.fileName.isEmpty() || !aMolecule.title.isEmpty())
        filled.append("texts " + aMolecule.fileName + " " + aMolecule.title);
    if (!aMolecule.tags.isEmpty() || !aMolecule.record.isEmpty())
        filled.append("tags or record");
    if (!aMolecule.errorMessage.isEmpty())
        filled.append("error " + aMolecule.errorMessage);
    if (aMolecule.valid)
        filled.append("valid");
    return filled.join(", ");
}

// A failed seek makes QIODevice warn about the position; every other message goes on as usual.
QtMessageHandler previousMessageHandler = nullptr;

// Drops warnings that mention "seek" and passes everything else on to previousMessageHandler.
// moleculeFailures sets that pointer from qInstallMessageHandler just before this handler takes
// effect and restores it right after.
void hideSeekWarnings(QtMsgType aType, const QMessageLogContext& aContext, const QString& aMessage)
{
    if (aType == QtWarningMsg && aMessage.contains("seek"))
        return;
    previousMessageHandler(aType, aContext, aMessage);
}

} // namespace

// Lets Damage be a QTest data column read back with QFETCH.
Q_DECLARE_METATYPE(Damage)

class tst_TSDFRetrieval : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // init and cleanup run around every test function and every data row, so no index state
    // carries from one to the next.
    void init();
    void cleanup();

    void browseSequence();
    void search_data();
    void search();
    void moleculeFailures_data();
    void moleculeFailures();
    void moleculeFileCannotBeOpened();
    void moleculePosition_data();
    void moleculePosition();
    void checksBeforeDatabaseAccess();
    void readerNeverSeesRunInProgress();
    void realData_data();
    void realData();

private:
    // The cache lives inside the per-test workDir, so each test starts with a newly initialized,
    // empty index.
    QString cacheDirectory() const { return workDir->filePath("cache"); }
    // Used by sqlExec to change rows behind TSDFIndex's back.
    QString databasePath() const { return TSDFIndex::databaseFilePath(cacheDirectory()); }
    QString filePath(const QString& aName) const { return workDir->filePath("files/" + aName); }
    qint64 indexFile(const QString& aName, const QList<QByteArray>& aRecords) const;
    bool setStatus(qint64 aSourceId, const QString& aStatus) const;

    // Created in init and destroyed in cleanup, which deletes the index and all fixtures with it.
    std::unique_ptr<QTemporaryDir> workDir;
};

void tst_TSDFRetrieval::init()
{
    workDir = std::make_unique<QTemporaryDir>();
    QVERIFY(workDir->isValid());
    QVERIFY(TSDFIndex::initialize(cacheDirectory(), nullptr));
}

void tst_TSDFRetrieval::cleanup()
{
    // The directory goes first; the connection check below must hold even after the database file
    // is gone.
    workDir.reset();
    // A connection that an error path failed to remove would stay registered for good.
    QCOMPARE(QSqlDatabase::connectionNames(), QStringList());
}

// Writes the records as one file, registers and indexes it; returns the source id.
qint64 tst_TSDFRetrieval::indexFile(const QString& aName, const QList<QByteArray>& aRecords) const
{
    const QString path = filePath(aName);
    // Records are joined with no separator, so each one must carry its own terminator for the
    // indexer to split them.
    if (!writeFile(path, aRecords.join()))
        QTest::qFail(qPrintable("cannot write the fixture " + path), __FILE__, __LINE__);
    const qint64 id = TSDFIndex::addSource(path, cacheDirectory(), true).sourceId;
    // The empty {} sits where readerNeverSeesRunInProgress passes its progress callback, so this
    // run reports to nobody.
    const TSDFIndexResult result = TSDFIndex::indexSource(id, path, cacheDirectory(), nullptr, {});
    // Every record handed in must come out as exactly one indexed molecule.
    if (!result.errorMessage.isEmpty() || result.moleculeCount != aRecords.size())
        QTest::qFail(qPrintable("cannot index " + path + ": " + result.errorMessage), __FILE__, __LINE__);
    return id;
}

bool tst_TSDFRetrieval::setStatus(qint64 aSourceId, const QString& aStatus) const
{
    // Writes the status text straight into the sources row, putting a source into states like
    // "pending" or "indexing" without running any indexing.
    return sqlExec(databasePath(), QString("UPDATE sources SET status='%1' WHERE id=%2").arg(aStatus).arg(aSourceId));
}

void tst_TSDFRetrieval::browseSequence()
{
    QHash<QString, QList<QByteArray>> records;
    QHash<QString, qint64> ids;
    // File names with record counts; B gets a source but no molecules.
    const QList<std::pair<QString, int>> files = {{"A", 3}, {"B", 0}, {"C", 2}, {"D", 2}, {"E", 2},
                                                  {"F", 2}, {"G", 1}, {"H", 2}};
    for (const auto& [name, count] : files) {
        for (int n = 1; n <= count; ++n)
            records[name].append(sdfRecord(QString("Mol %1%2").arg(name).arg(n), {{"Source", name}, {"N", QString::number(n)}}));
        ids[name] = indexFile(name + ".sdf", records[name]);
    }
    // Sources with rows that no reader may look at.
    QVERIFY(TSDFIndex::setSourceEnabled(cacheDirectory(), ids["D"], false, nullptr));
    QVERIFY(TSDFIndex::setSourceError(cacheDirectory(), ids["E"], "it broke", nullptr));
    QVERIFY(setStatus(ids["F"], "pending"));
    QVERIFY(setStatus(ids["H"], "indexing"));
    QVERIFY(writeFile(filePath("Q.sdf"), sdfRecord("Mol Q1")));
    QVERIFY(TSDFIndex::addSource(filePath("Q.sdf"), cacheDirectory(), true).needsIndexing);

    // B (empty) first, then C, then A and G tied on 2 and ordered by id.
    QVERIFY(TSDFIndex::setSourceOrder(cacheDirectory(), {ids["C"], ids["B"], ids["A"]}, nullptr));
    // After this second call, A keeps its rank from the first call and G gets the same rank. The
    // expected sequence therefore relies on ties being broken by id, and A is indexed before G.
    QVERIFY(TSDFIndex::setSourceOrder(cacheDirectory(), {ids["B"], ids["C"], ids["G"]}, nullptr));
    // Browse order over the readable sources: C's 2, A's 3 and G's 1 molecules, 6 positions in
    // all; B adds none.
    const QList<std::pair<QString, int>> sequence = {{"C", 1}, {"C", 2}, {"A", 1}, {"A", 2}, {"A", 3}, {"G", 1}};

    QString error = cUntouched;
    QCOMPARE(TSDFIndex::enabledMoleculeCount(cacheDirectory(), &error), qint64(sequence.size()));
    QCOMPARE(error, cUntouched);
    QStringList expectedKeys;
    for (int position = 0; position < sequence.size(); ++position) {
        const auto& [name, number] = sequence[position];
        expectedKeys.append(describe({ids[name], number}));
        // moleculeAt takes a zero-based position in that order.
        const TSDFMolecule molecule = TSDFIndex::moleculeAt(cacheDirectory(), position);
        QVERIFY2(molecule.valid, qPrintable(molecule.errorMessage));
        QCOMPARE(describe({molecule.sourceId, molecule.moleculeNumber}), expectedKeys.last());
        QCOMPARE(molecule.title, QString("Mol %1%2").arg(name).arg(number));
        QCOMPARE(molecule.fileName, name + ".sdf");
        // The stored path is the canonical one, not the path the file was written under.
        QCOMPARE(molecule.filePath, QFileInfo(filePath(name + ".sdf")).canonicalFilePath());
        QCOMPARE(molecule.tags, (Tags{{"Source", name}, {"N", QString::number(number)}}));
        // The record is the exact bytes of that record in the file.
        QCOMPARE(molecule.record, records[name][number - 1]);
        QCOMPARE(molecule.errorMessage, QString());
    }
    // "MOL" matches every title regardless of letter case, and matches come in browse order.
    QCOMPARE(describe(TSDFIndex::matchingMolecules(cacheDirectory(), "MOL", &error)), expectedKeys);
    // The line feed lets the search run from the tag name "Source" onto its value "A" on the next
    // line. That matches only A's molecules, at positions 2 to 4, which is expectedKeys.mid(2, 3).
    QCOMPARE(describe(TSDFIndex::matchingMolecules(cacheDirectory(), "source\na", &error)), expectedKeys.mid(2, 3));
    QCOMPARE(error, cUntouched);

    // Positions -1 and 6 lie just outside the 6 valid positions; both give an all-default molecule
    // with no error message.
    QCOMPARE(differenceFromEmpty(TSDFIndex::moleculeAt(cacheDirectory(), -1)), QString());
    QCOMPARE(differenceFromEmpty(TSDFIndex::moleculeAt(cacheDirectory(), sequence.size())), QString());
    // Molecules of the disabled, errored, pending and indexing sources, number 4 past A's count,
    // number 0, the empty source B and an id with no source. Each must come back all-default.
    const QList<TSDFMoleculeKey> unreachable = {{ids["D"], 1}, {ids["E"], 1}, {ids["F"], 1}, {ids["H"], 1},
                                                {ids["A"], 4}, {ids["A"], 0}, {ids["B"], 1}, {999, 1}};
    for (const TSDFMoleculeKey& key : unreachable) {
        QVERIFY2(differenceFromEmpty(TSDFIndex::molecule(cacheDirectory(), key.sourceId, key.moleculeNumber)).isEmpty(),
                 qPrintable(describe(key)));
    }
}

void tst_TSDFRetrieval::search_data()
{
    // Expected results are 1-based molecule numbers, in order, within the four records that
    // search() indexes.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("numbers");
    QTest::addRow("title in another case") << "ASPIRIN" << QList<int>{1};
    QTest::addRow("data item name") << "formula" << QList<int>{1};
    QTest::addRow("data item value") << "c9H8" << QList<int>{1};
    QTest::addRow("letters beyond ASCII") << QString::fromUtf8("\xC3\xA4RGER") << QList<int>{2};
    QTest::addRow("title to name with the line feed") << "aspirin\nMW" << QList<int>{1};
    // Without the line feed nothing matches, so a title and the following name are not searched as
    // one run of text.
    QTest::addRow("title to name without it") << "aspirinmw" << QList<int>{};
    QTest::addRow("value to name with the line feed") << "180.16\nFORMULA" << QList<int>{1};
    QTest::addRow("two value lines with the line feed") << "RING\nflat" << QList<int>{3};
    // The same holds inside a multi-line value: its lines stay separated by the line feed.
    QTest::addRow("two value lines without it") << "ringflat" << QList<int>{};
    // Molecule 1 has no letter e in its title, item names or values, so only 2, 3 and 4 match.
    QTest::addRow("in several records") << "E" << QList<int>{2, 3, 4};
    QTest::addRow("nothing matches") << "xyz" << QList<int>{};
}

void tst_TSDFRetrieval::search()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, numbers);
    const qint64 id = indexFile("search.sdf", {sdfRecord("Aspirin", {{"MW", "180.16"}, {"Formula", "C9H8O4"}}),
                                               sdfRecord(QString::fromUtf8("\xC3\x84rger")),
                                               sdfRecord("Benzene", {{"Note", "ring\nflat"}}),
                                               sdfRecord("Caffeine")});
    QStringList expected;
    for (const int number : numbers)
        expected.append(describe({id, number}));

    // A search that succeeds, even with no matches, must leave the error empty.
    QString error;
    QCOMPARE(describe(TSDFIndex::matchingMolecules(cacheDirectory(), text, &error)), expected);
    QCOMPARE(error, QString());
}

void tst_TSDFRetrieval::moleculeFailures_data()
{
    // Each row damages either damaged.sdf or molecule 2's row, then gives the expected error and
    // the tags molecule() must still return.
    QTest::addColumn<Damage>("damage");
    QTest::addColumn<QString>("error");
    QTest::addColumn<Tags>("tags");

    const Tags all = {{"B", "2"}, {"C", "3"}};
    // Control row: with nothing changed, molecule 2 reads back whole and valid.
    QTest::addRow("nothing damaged") << Damage([](const QString&, const QString&, qint64) { return true; })
                                     << QString() << all;
    QTest::addRow("file deleted") << Damage([](const QString& aPath, const QString&, qint64) {
        return QFile::remove(aPath);
    }) << cNoLongerAvailable << all;
    // A directory at the path is reported like a missing file.
    QTest::addRow("directory in its place") << Damage([](const QString& aPath, const QString&, qint64) {
        return QFile::remove(aPath) && QDir().mkpath(aPath);
    }) << cNoLongerAvailable << all;
    // touchFile changes only the modification time, and that alone counts as a changed file.
    QTest::addRow("modification time touched") << Damage([](const QString& aPath, const QString&, qint64) {
        return touchFile(aPath);
    }) << cChanged << all;
    // One byte is appended and the old time put back, so only the size differs; size is checked as
    // well as time.
    QTest::addRow("size changed, time restored") << Damage([](const QString& aPath, const QString&, qint64) {
        const QDateTime modified = QFileInfo(aPath).lastModified();
        QFile file(aPath);
        return file.open(QIODevice::Append) && file.write("\n") == 1
            && file.setFileTime(modified, QFileDevice::FileModificationTime);
    }) << cChanged << all;
    QTest::addRow("record reaching past the end of the file")
        << setColumn("length=length+100000") << "Cannot read the complete SDF molecule record" << all;
    QTest::addRow("record starting past the end of the file")
        << setColumn("offset=100000") << "Cannot read the complete SDF molecule record" << all;
    // The failed seek makes QIODevice warn, which hideSeekWarnings keeps out of the test log.
    QTest::addRow("negative offset") << setColumn("offset=-1") << "Cannot seek to the indexed SDF molecule" << all;
    // Rows with cTagsUnreadable expect the tags decoded before the fault was met, along with no
    // record and valid false. The last two rows expect bytes after the declared items to be
    // ignored without an error.
    QTest::addRow("tags with an odd byte count") << setTags("00000001" "00000003" "004100") << cTagsUnreadable << Tags{};
    QTest::addRow("tags counting more items than they hold")
        << setTags("00000002" "000000020041" "000000020078") << cTagsUnreadable << Tags{{"A", "x"}};
    QTest::addRow("tags with a negative count") << setTags("FFFFFFFF" "000000020041" "000000020078")
                                                << cTagsUnreadable << Tags{};
    QTest::addRow("tags without a whole count") << setTags("000000") << cTagsUnreadable << Tags{};
    QTest::addRow("tags ending after a name") << setTags("00000001" "000000020041") << cTagsUnreadable << Tags{};
    QTest::addRow("tags with bytes after the last item")
        << setTags("00000001" "000000020041" "FFFFFFFF" "DEADBEEF") << QString() << Tags{{"A", QString()}};
    QTest::addRow("no tags, then other bytes") << setTags("00000000" "0041") << QString() << Tags{};
}

void tst_TSDFRetrieval::moleculeFailures()
{
    QFETCH(Damage, damage);
    QFETCH(QString, error);
    QFETCH(Tags, tags);
    // Only the middle record is damaged and inspected, so its offset is not zero and its
    // neighbours are untouched.
    const QList<QByteArray> records = {sdfRecord("First", {{"A", "1"}}), sdfRecord("Second", {{"B", "2"}, {"C", "3"}}),
                                       sdfRecord("Third")};
    const qint64 id = indexFile("damaged.sdf", records);
    const QString path = filePath("damaged.sdf");
    const QString storedPath = QFileInfo(path).canonicalFilePath();
    // A Damage that fails would leave the row testing nothing, so it must succeed.
    QVERIFY(damage(path, databasePath(), id));

    // The handler is swapped only around this one call, so warnings from the rest of the test
    // still appear.
    previousMessageHandler = qInstallMessageHandler(hideSeekWarnings);
    const TSDFMolecule molecule = TSDFIndex::molecule(cacheDirectory(), id, 2);
    qInstallMessageHandler(previousMessageHandler);

    // valid holds exactly when there is no error, and the record is returned only then.
    QCOMPARE(molecule.errorMessage, error);
    QCOMPARE(molecule.valid, error.isEmpty());
    QCOMPARE(molecule.record, error.isEmpty() ? records[1] : QByteArray());
    QCOMPARE(molecule.tags, tags);
    // Key, path, file name and title come from the index row, so they are filled even when reading
    // the file fails.
    QCOMPARE(molecule.sourceId, id);
    QCOMPARE(molecule.moleculeNumber, qint64(2));
    QCOMPARE(molecule.filePath, storedPath);
    QCOMPARE(molecule.fileName, QString("damaged.sdf"));
    QCOMPARE(molecule.title, QString("Second"));
}

void tst_TSDFRetrieval::moleculeFileCannotBeOpened()
{
    // Looks for a file beside the database that cannot be opened for reading; the test is skipped
    // when there is none.
    const QString unopenable = unopenableFile(QFileInfo(databasePath()).absolutePath());
    if (unopenable.isEmpty())
        QSKIP("No regular file that refuses to be opened for reading is at hand");
    QFile probe(unopenable);
    // Confirms the file really refuses, and probe's errorString becomes the expected message.
    QVERIFY(!probe.open(QIODevice::ReadOnly));

    const qint64 id = indexFile("a.sdf", {sdfRecord("A")});
    const QFileInfo info(unopenable);
    // Having no WHERE, this repoints every source, and only one exists. Copying the file's real
    // size and time gets past the changed-file check, so the open failure is what gets reported.
    QVERIFY(sqlExec(databasePath(), QString("UPDATE sources SET path='%1', source_size=%2, source_mtime_ms=%3")
                                        .arg(unopenable)
                                        .arg(info.size())
                                        .arg(info.lastModified().toMSecsSinceEpoch())));
    const TSDFMolecule molecule = TSDFIndex::molecule(cacheDirectory(), id, 1);
    QCOMPARE(molecule.errorMessage, probe.errorString());
    QVERIFY(!molecule.valid);
    QCOMPARE(molecule.filePath, unopenable);
    QCOMPARE(molecule.title, QString("A"));
}

void tst_TSDFRetrieval::moleculePosition_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<qint64>("number");
    QTest::addColumn<QString>("searchText");
    QTest::addColumn<qint64>("position"); // -1: not found

    // Sources in order: disabled (skipped), first with 10, second with 5, third with 2. Second's
    // molecule 3 is at 10 + 2 = 12, and its molecule 5, the last, is at 14.
    QTest::addRow("second source, no search") << "second" << qint64(3) << "" << qint64(12);
    QTest::addRow("first molecule") << "first" << qint64(1) << "" << qint64(0);
    QTest::addRow("last molecule") << "second" << qint64(5) << "" << qint64(14);
    // With "HIT", first's matches 2, 4, 6 and 8 take positions 0 to 3. Second's matches 1 and 4
    // then take 4 and 5, and first's molecule 6 sits at 2.
    QTest::addRow("second source, search") << "second" << qint64(4) << "HIT" << qint64(5);
    QTest::addRow("first source, search") << "first" << qint64(6) << "hit" << qint64(2);
    // An upper-cased path still finds the source, so paths are matched regardless of letter case.
    QTest::addRow("path in another letter case") << "second, upper case" << qint64(3) << "" << qint64(12);
    QTest::addRow("number past the count") << "second" << qint64(6) << "" << qint64(-1);
    QTest::addRow("molecule not matching") << "second" << qint64(3) << "hit" << qint64(-1);
    // Relative paths and links are not resolved; only the stored canonical path is found.
    QTest::addRow("relative path") << "second, relative" << qint64(3) << "" << qint64(-1);
    QTest::addRow("path through a link") << "second, link" << qint64(3) << "" << qint64(-1);
    QTest::addRow("disabled source") << "disabled" << qint64(1) << "" << qint64(-1);
    QTest::addRow("unknown path") << "unknown" << qint64(1) << "" << qint64(-1);
    QTest::addRow("number 0") << "second" << qint64(0) << "" << qint64(-1);
    QTest::addRow("empty path") << "empty" << qint64(1) << "" << qint64(-1);
}

void tst_TSDFRetrieval::moleculePosition()
{
    QFETCH(QString, source);
    QFETCH(qint64, number);
    QFETCH(QString, searchText);
    QFETCH(qint64, position);

    // Titles with "hit": molecules 2, 4, 6 and 8 of the first source, 1 and 4 of the second, all of the
    // disabled one, which comes before both.
    auto records = [](const QString& aName, int aCount, const QList<int>& aHits) {
        QList<QByteArray> list;
        for (int n = 1; n <= aCount; ++n)
            list.append(sdfRecord(QString("%1 %2%3").arg(aName).arg(n).arg(aHits.contains(n) ? " hit" : "")));
        return list;
    };
    // Indexed first, so it comes before the other sources, yet its molecules must not count
    // towards any position.
    const qint64 disabled = indexFile("disabled.sdf", records("Disabled", 3, {1, 2, 3}));
    QVERIFY(TSDFIndex::setSourceEnabled(cacheDirectory(), disabled, false, nullptr));
    indexFile("first.sdf", records("First", 10, {2, 4, 6, 8}));
    indexFile("second.sdf", records("Second", 5, {1, 4}));
    indexFile("third.sdf", records("Third", 2, {1, 2}));

    const QString second = QFileInfo(filePath("second.sdf")).canonicalFilePath();
    const QString link = filePath("link.sdf");
    // The link points at the canonical path of second.sdf.
    QVERIFY(QFile::link(second, link));
    const QHash<QString, QString> paths = {
        {"first", QFileInfo(filePath("first.sdf")).canonicalFilePath()},
        {"second", second},
        {"second, upper case", second.toUpper()},
        {"second, relative", QDir::current().relativeFilePath(second)},
        {"second, link", link},
        {"disabled", QFileInfo(filePath("disabled.sdf")).canonicalFilePath()},
        {"unknown", "/nowhere/second.sdf"},
        {"empty", ""},
    };
    QVERIFY(paths.contains(source));

    QString error = cUntouched;
    // found must keep -7 whenever nothing is found.
    qint64 found = -7;
    // Returns true only when the molecule is found, and leaves the error untouched either way.
    QCOMPARE(TSDFIndex::moleculePosition(cacheDirectory(), paths[source], number, searchText, found, &error),
             position >= 0);
    QCOMPARE(found, position >= 0 ? position : -7);
    QCOMPARE(error, cUntouched);
}

void tst_TSDFRetrieval::checksBeforeDatabaseAccess()
{
    // A cache directory that does not exist: any database access would fail and report it.
    const QString missing = workDir->filePath("missing");
    const QString sdf = filePath("a.sdf");
    QString error = cUntouched;
    qint64 position = -7;

    // An empty search text, number 0, an empty path and position -1 are each turned away before
    // any database access. So no error is written and the directory is never created.
    QVERIFY(TSDFIndex::matchingMolecules(missing, "", &error).isEmpty());
    QVERIFY(!TSDFIndex::moleculePosition(missing, sdf, 0, "", position, &error));
    QVERIFY(!TSDFIndex::moleculePosition(missing, "", 1, "x", position, &error));
    QCOMPARE(differenceFromEmpty(TSDFIndex::moleculeAt(missing, -1)), QString());
    QCOMPARE(error, cUntouched);
    QCOMPARE(position, qint64(-7));
    QVERIFY(!QFileInfo::exists(missing));

    // A real search text does reach the database, and the missing directory is reported as an
    // error.
    QVERIFY(TSDFIndex::matchingMolecules(missing, "x", &error).isEmpty());
    QVERIFY(error != cUntouched && !error.isEmpty());
}

void tst_TSDFRetrieval::readerNeverSeesRunInProgress()
{
    QList<QByteArray> readyRecords;
    for (int n = 1; n <= 5; ++n)
        readyRecords.append(sdfRecord(QString("Mol ready %1").arg(n)));
    // A finished source with 5 molecules, which readers must see throughout.
    const qint64 ready = indexFile("ready.sdf", readyRecords);

    // About 3.5 MB: reports after each MiB, with thousands of rows committed by then.
    constexpr int cLargeCount = 10000;
    QByteArray large;
    for (int n = 1; n <= cLargeCount; ++n)
        large += sdfRecord(QString("Mol large %1").arg(n));
    const QString largePath = filePath("large.sdf");
    QVERIFY(writeFile(largePath, large));
    // Registered only; its indexing runs on the worker below.
    const qint64 running = TSDFIndex::addSource(largePath, cacheDirectory(), true).sourceId;

    // The run waits in its first report until the reader has looked three times.
    QSemaphore runReported;
    QSemaphore readerLooked;
    std::atomic<bool> runDone = false;
    TSDFIndexResult result;
    const QString cache = cacheDirectory();
    // The worker's callback releases runReported on its first report only, since std::exchange
    // hands back the old flag and clears it. It then waits for three readerLooked releases,
    // holding the run mid-way while the reader checks.
    std::thread worker([&] {
        bool first = true;
        result = TSDFIndex::indexSource(running, largePath, cache, nullptr, [&](int) {
            if (!std::exchange(first, false))
                return;
            runReported.release();
            // The timeout keeps a broken reader loop from holding the worker forever.
            readerLooked.tryAcquire(3, 60000);
        });
        runDone = true;
    });
    // reported stays false if the run never reached its first report within 60 seconds.
    const bool reported = runReported.tryAcquire(1, 60000);

    int roundsBeforeReady = 0;
    QStringList problems;
    // last is read at the top, so one further round runs after the worker finishes and checks the
    // final state.
    for (bool last = false; !last;) {
        last = runDone;
        QString error;
        const qint64 count = TSDFIndex::enabledMoleculeCount(cache, &error);
        const QList<TSDFMoleculeKey> matches = TSDFIndex::matchingMolecules(cache, "mol", &error);
        const TSDFMolecule firstOfRun = TSDFIndex::moleculeAt(cache, 5);
        // The run may become ready between two of the three calls, so each is judged alone.
        const bool before = count == 5;
        const bool countSound = before || count == 5 + cLargeCount;
        // Before the run is ready, the 5 matches must all come from the ready source, checked
        // through the last of them.
        const bool matchesSound = (matches.size() == 5 && matches.last().sourceId == ready)
            || matches.size() == 5 + cLargeCount;
        // Position 5 is empty before the run is ready, and molecule 1 of the running source
        // afterwards.
        const bool moleculeSound = differenceFromEmpty(firstOfRun).isEmpty()
            || (firstOfRun.sourceId == running && firstOfRun.moleculeNumber == 1 && firstOfRun.valid);
        if (!error.isEmpty() || !countSound || !matchesSound || !moleculeSound)
            problems.append(QString("count %1, %2 matches, molecule %3 %4").arg(count).arg(matches.size())
                                .arg(describe({firstOfRun.sourceId, firstOfRun.moleculeNumber}), error));
        if (before)
            ++roundsBeforeReady;
        // Releases while roundsBeforeReady is at most 3, which covers the three looks the waiting
        // run needs.
        if (reported && roundsBeforeReady <= 3)
            readerLooked.release();
    }
    worker.join();

    QVERIFY(reported);
    QCOMPARE(problems, QStringList());
    // At least three rounds saw the state before the run, so reading really overlapped the run in
    // progress.
    QVERIFY(roundsBeforeReady >= 3);
    QCOMPARE(result.errorMessage, QString());
    QCOMPARE(TSDFIndex::enabledMoleculeCount(cache, nullptr), qint64(5 + cLargeCount));
}

void tst_TSDFRetrieval::realData_data()
{
    QTest::addColumn<QString>("path");
    // Sample files from the RDKit test data; the test is skipped when they are absent.
    QTest::addRow("pubchem.200") << "/usr/share/RDKit/Projects/DbCLI/testData/pubchem.200.sdf";
    QTest::addRow("NCI first_200.props") << "/usr/share/RDKit/Data/NCI/first_200.props.sdf";
}

void tst_TSDFRetrieval::realData()
{
    QFETCH(QString, path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        QSKIP("The rdkit-data package is not installed");
    // Raw bytes, used to check that the indexed records tile the file.
    const QByteArray bytes = file.readAll();

    const TSDFAddSourceResult added = TSDFIndex::addSource(path, cacheDirectory(), true);
    QCOMPARE(added.errorMessage, QString());
    const TSDFIndexResult result = TSDFIndex::indexSource(added.sourceId, path, cacheDirectory(), nullptr, {});
    QCOMPARE(result.errorMessage, QString());

    // The supplier owns the stream, and with sanitizing, H removal and strict parsing off it
    // accepts as much as it can. Property-list handling is off so tags compare as plain strings.
    RDKit::ForwardSDMolSupplier supplier(new std::ifstream(path.toStdString(), std::ios::binary), true,
                                         /*sanitize*/ false, /*removeHs*/ false, /*strictParsing*/ false);
    supplier.setProcessPropertyLists(false);
    QStringList disagreements;
    qint64 end = 0;
    qint64 number = 0;
    qint64 comparedTags = 0;
    while (!supplier.atEnd()) {
        std::unique_ptr<RDKit::ROMol> rdkitMolecule(supplier.next());
        // A null at the end means no more records; a null elsewhere is a record RDKit could not
        // read.
        if (!rdkitMolecule && supplier.atEnd())
            break;
        ++number;
        const TSDFMolecule molecule = TSDFIndex::molecule(cacheDirectory(), added.sourceId, number);
        QVERIFY2(molecule.valid, qPrintable(QString("molecule %1: %2").arg(number).arg(molecule.errorMessage)));
        // end is the running offset, so each record must be the bytes right after the previous
        // one, with no gaps or overlaps.
        QCOMPARE(molecule.record, bytes.mid(end, molecule.record.size()));
        QVERIFY(molecule.record.endsWith("$$$$\n") || molecule.record.endsWith("$$$$\r\n"));
        end += molecule.record.size();
        if (!rdkitMolecule) {
            disagreements.append(QString("molecule %1: RDKit read nothing").arg(number));
            continue;
        }
        const QString name = QString::fromStdString(rdkitMolecule->getProp<std::string>("_Name"));
        if (name != molecule.title)
            disagreements.append(QString("molecule %1: title %2, RDKit %3").arg(number).arg(molecule.title, name));
        QStringList tags;
        for (const auto& [tagName, value] : molecule.tags)
            tags.append(tagName + '=' + value);
        QStringList rdkitTags;
        // getPropList(false, false) leaves out private and computed properties, and the order must
        // match the index's tag order.
        for (const std::string& key : rdkitMolecule->getPropList(false, false))
            rdkitTags.append(QString::fromStdString(key + '=' + rdkitMolecule->getProp<std::string>(key)));
        if (rdkitTags != tags)
            disagreements.append(QString("molecule %1: tags %2, RDKit %3").arg(number).arg(tags.join(';'), rdkitTags.join(';')));
        comparedTags += tags.size();
    }
    // On average at least one tag per molecule, so the tag comparison was not vacuous.
    QVERIFY(comparedTags >= number);
    // Together the records cover the whole file.
    QCOMPARE(end, qint64(bytes.size()));
    QCOMPARE(result.moleculeCount, number);
    QCOMPARE(disagreements, QStringList());
}

QTEST_GUILESS_MAIN(tst_TSDFRetrieval)
#include "tst_tsdfretrieval.moc"
