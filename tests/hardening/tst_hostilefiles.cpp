#include "hardeningsupport.h"
#include "testsupport.h"
#include "tsdfindex.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

#include <sys/stat.h>

using namespace TestSupport;

namespace {

const QString cFileNotFound = QStringLiteral("SDF file not found");
const QString cChangedWhileIndexing = QStringLiteral("SDF file changed while it was being indexed");
constexpr qint64 cHugeLineSize = 100 * 1024 * 1024;

// A record with one data item whose title, item name and value are given as raw bytes.
QByteArray rawRecord(const QByteArray& aTitle, const QByteArray& aName, const QByteArray& aValue)
{
    return aTitle + "\n  hostile\n\n  1  0  0  0  0  0  0  0  0  0999 V2000\n"
                    "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\nM  END\n> <"
        + aName + ">\n" + aValue + "\n\n$$$$\n";
}

// What the file changes into while it is being indexed.
using FileChange = std::function<bool(const QString&)>;

} // namespace

Q_DECLARE_METATYPE(FileChange)

// Files that no well-behaved writer makes: each gives the defined result or a clear error, never
// a crash, and the other source of the index keeps everything.
class tst_HostileFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void hugeLineWithoutLineEnding_data();
    void hugeLineWithoutLineEnding();
    void undecodableBytes_data();
    void undecodableBytes();
    void fileChangesWhileIndexed_data();
    void fileChangesWhileIndexed();
    void fileReplacedByNonFile_data();
    void fileReplacedByNonFile();
    void unusualPath_data();
    void unusualPath();

private:
    // Registers and indexes aBytes as aPath; checks that the run succeeded.
    TSDFAddSourceResult indexFile(const QString& aPath, const QByteArray& aBytes, qint64 aExpectedCount);

    std::unique_ptr<QTemporaryDir> folder;
    QString cache;
    Hardening::Bystander bystander;
};

void tst_HostileFiles::init()
{
    folder = std::make_unique<QTemporaryDir>();
    QVERIFY(folder->isValid());
    cache = folder->filePath(QStringLiteral("cache"));
    QString error;
    bystander = Hardening::addBystander(cache, folder->filePath(QStringLiteral("bystander.sdf")), &error);
    QVERIFY2(bystander.sourceId != 0, qPrintable(error));
}

void tst_HostileFiles::cleanup()
{
    if (bystander.sourceId != 0)
        QCOMPARE(Hardening::bystanderChanges(cache, bystander), QString());
    bystander = {};
    folder.reset();
}

TSDFAddSourceResult tst_HostileFiles::indexFile(const QString& aPath, const QByteArray& aBytes,
                                               qint64 aExpectedCount)
{
    if (!writeFile(aPath, aBytes))
        QTest::qFail("cannot write the file", __FILE__, __LINE__);
    const TSDFAddSourceResult added = TSDFIndex::addSource(aPath, cache, true);
    if (!added.errorMessage.isEmpty())
        QTest::qFail(qPrintable(added.errorMessage), __FILE__, __LINE__);
    const TSDFIndexResult indexed = TSDFIndex::indexSource(added.sourceId, added.filePath, cache, {}, {});
    if (!indexed.errorMessage.isEmpty() || indexed.moleculeCount != aExpectedCount)
        QTest::qFail(qPrintable(QStringLiteral("indexed %1 molecules: %2")
                                    .arg(indexed.moleculeCount)
                                    .arg(indexed.errorMessage)),
                     __FILE__, __LINE__);
    return added;
}

void tst_HostileFiles::hugeLineWithoutLineEnding_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QStringList>("titles");
    // The line ends the file: one record through the end of the file.
    QTest::addRow("at the end of the file") << QByteArray("Huge\n") << QByteArray() << QStringList{"Huge"};
    // The line is the whole file, and so the title of its only record.
    QTest::addRow("the only line") << QByteArray() << QByteArray() << QStringList{QString()};
    // A molfile line of 100 MB, then the record goes on and another follows.
    QTest::addRow("inside a record") << QByteArray("Huge\n") << QByteArray("\nM  END\n> <A>\na\n\n$$$$\n")
                                                                        + sdfRecord(QStringLiteral("After"))
                                     << QStringList{"Huge", "After"};
}

// The indexer holds one whole line, however long; the records around it keep their bytes.
void tst_HostileFiles::hugeLineWithoutLineEnding()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(QStringList, titles);
    const QByteArray bytes = before + QByteArray(cHugeLineSize, 'C') + after;
    const TSDFAddSourceResult added =
        indexFile(folder->filePath(QStringLiteral("huge.sdf")), bytes, titles.size());
    if (QTest::currentTestFailed())
        return;

    qint64 offset = 0;
    for (qsizetype i = 0; i < titles.size(); ++i) {
        const TSDFMolecule molecule = TSDFIndex::molecule(cache, added.sourceId, i + 1);
        QVERIFY2(molecule.valid, qPrintable(molecule.errorMessage));
        if (!titles.at(i).isEmpty())
            QCOMPARE(molecule.title, titles.at(i));
        QVERIFY(molecule.record == bytes.mid(offset, molecule.record.size()));
        offset += molecule.record.size();
    }
    QCOMPARE(offset, qint64(bytes.size()));
}

void tst_HostileFiles::undecodableBytes_data()
{
    QTest::addColumn<QByteArray>("title");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("searchFor");
    QTest::addRow("NUL bytes") << QByteArray("Nul\0title", 9) << QByteArray("NA\0ME", 5)
                               << QByteArray("va\0lue\0", 7) << QStringLiteral("lue");
    QTest::addRow("invalid UTF-8") << QByteArray("Bad \xff\xfe title \xc0\xaf") << QByteArray("N\xc3(ME")
                                   << QByteArray("v\xed\xa0\x80 lue \xe2\x82") << QStringLiteral("lue");
    QTest::addRow("a lone CR inside the line") << QByteArray("Carriage\rreturn") << QByteArray("N\rAME")
                                               << QByteArray("va\rlue") << QStringLiteral("return");
}

// Stored as QString::fromUtf8 decodes them (NUL kept, invalid sequences as U+FFFD), found by a
// search, and the record's bytes read back unchanged.
void tst_HostileFiles::undecodableBytes()
{
    QFETCH(QByteArray, title);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, value);
    QFETCH(QString, searchFor);
    const QByteArray record = rawRecord(title, name, value);
    const QByteArray bytes = record + sdfRecord(QStringLiteral("Plain"));
    const TSDFAddSourceResult added = indexFile(folder->filePath(QStringLiteral("bytes.sdf")), bytes, 2);
    if (QTest::currentTestFailed())
        return;

    const TSDFMolecule molecule = TSDFIndex::molecule(cache, added.sourceId, 1);
    QVERIFY2(molecule.valid, qPrintable(molecule.errorMessage));
    QCOMPARE(molecule.record, record);
    QCOMPARE(molecule.title, QString::fromUtf8(title));
    using Tags = QList<std::pair<QString, QString>>;
    QCOMPARE(molecule.tags, (Tags{{QString::fromUtf8(name), QString::fromUtf8(value)}}));
    QString error;
    const QList<TSDFMoleculeKey> found = TSDFIndex::matchingMolecules(cache, searchFor, &error);
    QCOMPARE(error, QString());
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.first().sourceId, added.sourceId);
    QCOMPARE(found.first().moleculeNumber, qint64(1));
    const TSDFMolecule plain = TSDFIndex::molecule(cache, added.sourceId, 2);
    QCOMPARE(plain.record, sdfRecord(QStringLiteral("Plain")));
}

void tst_HostileFiles::fileChangesWhileIndexed_data()
{
    QTest::addColumn<FileChange>("change");
    QTest::addColumn<bool>("readErrorAllowed");
    QTest::addRow("grows") << FileChange([](const QString& aPath) {
        QFile file(aPath);
        return file.open(QIODevice::Append) && file.write(sdfRecord(QStringLiteral("Appended"))) > 0;
    }) << false;
    QTest::addRow("shrinks behind the reader") << FileChange([](const QString& aPath) {
        return QFile::resize(aPath, QFileInfo(aPath).size() - 100);
    }) << true;
    QTest::addRow("shrinks under the reader") << FileChange([](const QString& aPath) {
        return QFile::resize(aPath, 1000);
    }) << true;
    QTest::addRow("rewritten with the same size") << FileChange([](const QString& aPath) {
        return touchFile(aPath);
    }) << false;
}

// Changed during the run: the run fails with the defined text (or, for a file cut short under
// the reader, a read error), records the failure, and leaves no molecule rows behind.
void tst_HostileFiles::fileChangesWhileIndexed()
{
    QFETCH(FileChange, change);
    QFETCH(bool, readErrorAllowed);
    // Over 1 MiB, so that a progress report comes during the scan; that report changes the file.
    const QByteArray bytes = Hardening::sdfFile(QStringLiteral("Changing"), 8000);
    QVERIFY(bytes.size() > 2 * 1048576);
    const QString path = folder->filePath(QStringLiteral("changing.sdf"));
    QVERIFY(writeFile(path, bytes));
    const TSDFAddSourceResult added = TSDFIndex::addSource(path, cache, true);
    QCOMPARE(added.errorMessage, QString());

    bool changed = false;
    const std::function<void(int)> progress = [&](int) {
        if (!changed)
            changed = change(path);
    };
    const TSDFIndexResult result = TSDFIndex::indexSource(added.sourceId, added.filePath, cache, {}, progress);
    QVERIFY(changed);
    QVERIFY(!result.cancelled);
    if (!readErrorAllowed || result.errorMessage == cChangedWhileIndexing)
        QCOMPARE(result.errorMessage, cChangedWhileIndexing);
    else
        QVERIFY(!result.errorMessage.isEmpty());
    const QString database = TSDFIndex::databaseFilePath(cache);
    QCOMPARE(sqlRows(database, QStringLiteral("SELECT status, error_message FROM sources WHERE id=%1").arg(added.sourceId)),
             (QList<QVariantList>{{QStringLiteral("error"), result.errorMessage}}));
    QCOMPARE(sqlValue(database, QStringLiteral("SELECT COUNT(*) FROM molecules WHERE source_id=%1").arg(added.sourceId))
                 .toLongLong(),
             qint64(0));
}

void tst_HostileFiles::fileReplacedByNonFile_data()
{
    QTest::addColumn<FileChange>("replace");
    QTest::addRow("directory") << FileChange([](const QString& aPath) { return QDir().mkdir(aPath); });
    // Opening a named pipe for reading would wait for a writer for ever.
    QTest::addRow("named pipe") << FileChange([](const QString& aPath) {
        return mkfifo(QFile::encodeName(aPath).constData(), 0600) == 0;
    });
}

// Registered as a file, something else by the time it is indexed; the same for a source that is
// already indexed when its file is replaced.
void tst_HostileFiles::fileReplacedByNonFile()
{
    QFETCH(FileChange, replace);
    const QString path = folder->filePath(QStringLiteral("replaced.sdf"));
    const QByteArray bytes = Hardening::sdfFile(QStringLiteral("Replaced"), 3);
    QVERIFY(writeFile(path, bytes));
    const TSDFAddSourceResult added = TSDFIndex::addSource(path, cache, true);
    QCOMPARE(added.errorMessage, QString());
    QVERIFY(QFile::remove(path));
    QVERIFY(replace(path));

    const TSDFIndexResult result = TSDFIndex::indexSource(added.sourceId, added.filePath, cache, {}, {});
    QCOMPARE(result.errorMessage, cFileNotFound);
    const QString database = TSDFIndex::databaseFilePath(cache);
    QCOMPARE(sqlRows(database, QStringLiteral("SELECT status, error_message FROM sources WHERE id=%1").arg(added.sourceId)),
             (QList<QVariantList>{{QStringLiteral("error"), cFileNotFound}}));
    QCOMPARE(TSDFIndex::addSource(path, cache, true).errorMessage, cFileNotFound);

    QVERIFY(QFileInfo(path).isDir() ? QDir(path).removeRecursively() : QFile::remove(path));
    const TSDFAddSourceResult ready = indexFile(path, bytes, 3);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(QFile::remove(path));
    QVERIFY(replace(path));
    const TSDFMolecule molecule = TSDFIndex::molecule(cache, ready.sourceId, 2);
    QCOMPARE(molecule.errorMessage, QStringLiteral("Source SDF file is no longer available"));
    QVERIFY(!molecule.valid);
    QCOMPARE(molecule.title, QStringLiteral("Replaced 2"));
}

void tst_HostileFiles::unusualPath_data()
{
    QTest::addColumn<QString>("sdfFolder");
    QTest::addColumn<QString>("workFolder");
    const QString unusual = QStringLiteral("Dossier été ü/sous dossier ñ");
    // An empty work folder stands for the test's own, which holds the bystander.
    QTest::addRow("file") << unusual << QString();
    QTest::addRow("work folder") << QStringLiteral("plain") << unusual + QStringLiteral("/cache Ωμέγα");
}

// Spaces and letters beyond ASCII in the file's path or in the work folder's: registered,
// indexed, found again by path and read back.
void tst_HostileFiles::unusualPath()
{
    QFETCH(QString, sdfFolder);
    QFETCH(QString, workFolder);
    const QString workCache = workFolder.isEmpty() ? cache : folder->filePath(workFolder);
    const qint64 precedingCount = workFolder.isEmpty() ? bystander.moleculeRows.size() : 0;
    const QString path = folder->filePath(sdfFolder + QStringLiteral("/molécules ñ 1.sdf"));
    const QByteArray bytes = Hardening::sdfFile(QStringLiteral("Unusual"), 4);
    QString error;
    QVERIFY2(TSDFIndex::initialize(workCache, &error), qPrintable(error));
    QVERIFY(writeFile(path, bytes));
    const TSDFAddSourceResult added = TSDFIndex::addSource(path, workCache, true);
    QCOMPARE(added.errorMessage, QString());
    QCOMPARE(added.filePath, QFileInfo(path).canonicalFilePath());
    const TSDFIndexResult indexed = TSDFIndex::indexSource(added.sourceId, added.filePath, workCache, {}, {});
    QCOMPARE(indexed.errorMessage, QString());
    QCOMPARE(indexed.moleculeCount, qint64(4));

    const QList<TSDFSource> sources = TSDFIndex::sources(workCache, &error);
    QCOMPARE(error, QString());
    QCOMPARE(sources.last().filePath, added.filePath);
    QCOMPARE(sources.last().fileName, QStringLiteral("molécules ñ 1.sdf"));
    const TSDFMolecule molecule = TSDFIndex::molecule(workCache, added.sourceId, 4);
    QVERIFY2(molecule.valid, qPrintable(molecule.errorMessage));
    QVERIFY(bytes.endsWith(molecule.record));
    qint64 position = -1;
    QVERIFY(TSDFIndex::moleculePosition(workCache, molecule.filePath, 4, QString(), position, &error));
    QCOMPARE(error, QString());
    QCOMPARE(position, precedingCount + 3);
    // Registering the same file again finds the same, unchanged source.
    const TSDFAddSourceResult again = TSDFIndex::addSource(path, workCache, false);
    QCOMPARE(again.sourceId, added.sourceId);
    QVERIFY(!again.needsIndexing);
}

QTEST_GUILESS_MAIN(tst_HostileFiles)
#include "tst_hostilefiles.moc"
