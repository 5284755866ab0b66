/*
 * Tests the SDF indexer end to end: each test writes fixture files into a fresh temporary
 * directory, registers them with TSDFIndex::addSource, runs TSDFIndex::indexSource and then reads
 * the sources and molecules tables back through its own SQL connection to compare them with what
 * it built. The helpers in the anonymous namespace build the expected side independently: record
 * bytes, the tags blob and the case-folded search text, plus padded files whose size in bytes
 * follows from their line count. Data-driven slots pin the record parsing rules and the tag blob
 * layout. Further slots cover progress reports, batched commits, failing statements, cancellation,
 * files that change or vanish, and catalogue writes from other threads during a run. init and
 * cleanup give every test function its own cache and check that no SQL connection is left
 * registered.
 */
#include "testsupport.h"
#include "tsdfindex.h"

#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDeadlineTimer>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <thread>

using namespace TestSupport;

namespace {

// The exact text the indexer must return, and store on the source, when the file no longer matches
// the snapshot taken at the start of the run.
const QString cFileChanged = QStringLiteral("SDF file changed while it was being indexed");
// Every line paddedFile writes is this long including its '\n', so line counts map straight to
// sizes: 16384 lines make 1 MiB, and 16 lines make a 1,024-byte record.
constexpr int cLineSize = 64;
constexpr qint64 cMiB = 1048576;

// How a test expects one record to be indexed.
struct ExpectedRecord
{
    // Concatenating the bytes of all records of a test gives the whole file, which is how the
    // tests derive each row's expected offset and length.
    QByteArray bytes; // the record as it stands in the file
    QString title;
    Tags tags; // a null value stands for an item without a value line
};
using Records = QList<ExpectedRecord>;

// One row of the molecules table, read with the test's own connection.
struct MoleculeRow
{
    qint64 number = 0;
    qint64 offset = 0;
    qint64 length = 0;
    QString title;
    QByteArray tags;
    QString searchText;
    // The SQLite storage classes of title, tags and search_text joined by blanks, so a test can
    // check that they were stored as text, blob and text.
    QString columnTypes;
};

// Appends aEnding after every line, the last one included; an empty list gives an empty array.
QByteArray lines(const QList<QByteArray>& aLines, const QByteArray& aEnding = "\n")
{
    QByteArray bytes;
    for (const QByteArray& line : aLines)
        bytes += line + aEnding;
    return bytes;
}

// A record with a one-atom molfile block; aDataLines follow "M  END", aEnd closes the record.
QByteArray record(const QByteArray& aTitle, const QList<QByteArray>& aDataLines, const QByteArray& aEnd = "$$$$\n")
{
    // Title line, two header lines, a counts line, one atom line and "M  END", so any data lines
    // passed in land in the data block.
    const QList<QByteArray> molfile = {
        aTitle, "  molvane", "", "  1  0  0  0  0  0  0  0  0  0999 V2000",
        "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0", "M  END"};
    // Passing an empty aEnd leaves the record without its end line, which several rules rows use
    // for an unclosed last record.
    return lines(molfile + aDataLines) + aEnd;
}

// Builds the blob the indexer must store for aTags: a 32-bit count followed by each name and value
// as serialized by QDataStream, in list order, so a null value serializes differently from an
// empty one.
QByteArray tagsBlob(const Tags& aTags)
{
    QByteArray blob;
    QDataStream stream(&blob, QIODevice::WriteOnly);
    // The stream version is fixed so that the byte comparison in the tests does not depend on the
    // default of the Qt build.
    stream.setVersion(19);
    stream << qint32(aTags.size());
    for (const auto& [name, value] : aTags)
        stream << name << value;
    return blob;
}

// The expected search_text: title, then each name and value, joined by '\n' and case-folded;
// aspirinSearchText checks one such result literally.
QString searchText(const QString& aTitle, const Tags& aTags)
{
    QStringList parts{aTitle};
    for (const auto& [name, value] : aTags)
        parts << name << value;
    return parts.join('\n').toCaseFolded();
}

// aLineCount lines of 64 bytes forming records of aLinesPerRecord lines; the last record goes
// without its "$$$$" line when aCloseLast is false.
QByteArray paddedFile(int aLineCount, int aLinesPerRecord, bool aCloseLast = true)
{
    QByteArray bytes;
    bytes.reserve(qsizetype(aLineCount) * cLineSize);
    for (int i = 0; i < aLineCount; ++i) {
        // The position within the current record decides which of the four kinds of line this one
        // is.
        const int inRecord = i % aLinesPerRecord;
        // Only the very last line of the file may lose its "$$$$", and only when aCloseLast is
        // false; it then stays a padded "C".
        const bool lastLine = i == aLineCount - 1;
        QByteArray line = "C";
        if (inRecord == 0)
            line = "Molecule " + QByteArray::number(i / aLinesPerRecord + 1);
        else if (inRecord == aLinesPerRecord - 2)
            line = "M  END";
        else if (inRecord == aLinesPerRecord - 1 && (aCloseLast || !lastLine))
            line = "$$$$";
        // Padding to 63 characters plus '\n' keeps every line at cLineSize bytes; leftJustified
        // does not cut the short texts used here.
        bytes += line.leftJustified(cLineSize - 1, ' ') + '\n';
    }
    return bytes;
}

// Mirrors how a result's filePath is expected to look: the canonical path when the file exists,
// otherwise the absolute one, both cleaned.
QString normalizedPath(const QString& aPath)
{
    QFileInfo info(aPath);
    const QString canonical = info.canonicalFilePath();
    return QDir::cleanPath(canonical.isEmpty() ? info.absoluteFilePath() : canonical);
}

} // namespace

// Lets QTest data columns and QFETCH carry a Records value.
Q_DECLARE_METATYPE(Records)

class tst_TSDFIndexer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls init before and cleanup after every test function, and for data-driven ones
    // before and after every row.
    void init();
    void cleanup();

    // Each _data slot adds columns and named rows; QtTest runs the slot of the same name once per
    // row.
    void recordRules_data();
    void recordRules();
    void tagsBlobLayout_data();
    void tagsBlobLayout();
    void aspirinSearchText();
    void emptyFile();
    void generatedFilesAreCoveredExactly();
    void successfulRun();
    void reindexingReplacesRows();

    void progress_data();
    void progress();
    void commitsEveryThousandRows();
    void failingStatement_data();
    void failingStatement();
    void cancel_data();
    void cancel();
    void fileChangedDuringRun_data();
    void fileChangedDuringRun();
    void fileNotFound_data();
    void fileNotFound();
    void fileCannotBeOpened();
    void withoutProgressAndCancelFlag();
    void sourceRemovedDuringRun();
    void catalogueWritesDuringRun();
    void cancelWhileWritersAreLetIn();

private:
    // The index lives in a "cache" subdirectory of the per-test temporary directory, so no test
    // sees another's database.
    QString cacheDirectory() const { return workDir->filePath("cache"); }
    QString databasePath() const { return TSDFIndex::databaseFilePath(cacheDirectory()); }
    // writeSdf puts fixtures under "files/"; registerFile and the query helpers report through
    // QtTest instead of returning an error.
    QString writeSdf(const QString& aName, const QByteArray& aBytes) const;
    qint64 registerFile(const QString& aPath) const;
    QList<MoleculeRow> moleculeRows(qint64 aSourceId) const;
    int moleculeRowCount(qint64 aSourceId) const;
    QVariant sourceColumn(qint64 aSourceId, const char* aColumn) const;

    // Replaced in init and released in cleanup, which deletes the directory together with the
    // index and the fixtures.
    std::unique_ptr<QTemporaryDir> workDir;
};

void tst_TSDFIndexer::init()
{
    // A new temporary directory per test, so ids, rows and files start from nothing every time.
    workDir = std::make_unique<QTemporaryDir>();
    QVERIFY(workDir->isValid());
    // The index must exist before any test can register a source in it.
    QVERIFY(TSDFIndex::initialize(cacheDirectory(), nullptr));
}

void tst_TSDFIndexer::cleanup()
{
    // Releasing the directory first deletes the index files before the connection check.
    workDir.reset();
    // A connection that an error path failed to remove would stay registered for good.
    QCOMPARE(QSqlDatabase::connectionNames(), QStringList());
}

QString tst_TSDFIndexer::writeSdf(const QString& aName, const QByteArray& aBytes) const
{
    // Fixtures go to a "files" subdirectory apart from the cache directory.
    const QString path = workDir->filePath("files/" + aName);
    if (!writeFile(path, aBytes))
        QTest::qFail(qPrintable("cannot write the fixture " + path), __FILE__, __LINE__);
    return path;
}

qint64 tst_TSDFIndexer::registerFile(const QString& aPath) const
{
    // Registers through the public API so the sources row is set up exactly as in normal use; only
    // the id is handed back.
    const TSDFAddSourceResult result = TSDFIndex::addSource(aPath, cacheDirectory(), true);
    if (!result.errorMessage.isEmpty())
        QTest::qFail(qPrintable("cannot register " + aPath + ": " + result.errorMessage), __FILE__, __LINE__);
    return result.sourceId;
}

QList<MoleculeRow> tst_TSDFIndexer::moleculeRows(qint64 aSourceId) const
{
    QList<MoleculeRow> rows;
    // The extra computed column returns the typeof results as one string, which MoleculeRow keeps
    // in columnTypes.
    const auto values = sqlRows(databasePath(),
                                QString("SELECT molecule_no, offset, length, title, tags, search_text, "
                                        "typeof(title) || ' ' || typeof(tags) || ' ' || typeof(search_text) "
                                        "FROM molecules WHERE source_id=%1 ORDER BY molecule_no").arg(aSourceId));
    for (const QVariantList& value : values) {
        // The values are taken by position, in the order the SELECT lists them.
        rows.append({value[0].toLongLong(), value[1].toLongLong(), value[2].toLongLong(), value[3].toString(),
                     value[4].toByteArray(), value[5].toString(), value[6].toString()});
    }
    return rows;
}

int tst_TSDFIndexer::moleculeRowCount(qint64 aSourceId) const
{
    return sqlValue(databasePath(), QString("SELECT COUNT(*) FROM molecules WHERE source_id=%1").arg(aSourceId)).toInt();
}

QVariant tst_TSDFIndexer::sourceColumn(qint64 aSourceId, const char* aColumn) const
{
    // The column name is put into the SQL text as given, so callers pass only fixed column names.
    return sqlValue(databasePath(), QString("SELECT %1 FROM sources WHERE id=%2").arg(aColumn).arg(aSourceId));
}

void tst_TSDFIndexer::recordRules_data()
{
    QTest::addColumn<Records>("records");

    // A closed record with no data items; several rows append it to show that the record before it
    // ended where expected.
    const QByteArray one = record("One", {});
    const ExpectedRecord first{one, "One", {}};

    // Rows built with sdfRecord from the support code check the common case and CR LF endings; the
    // expected tag values carry no line ending.
    QTest::addRow("two records")
        << Records{{sdfRecord("Aspirin", {{"MW", "180.16"}, {"Formula", "C9H8O4"}}), "Aspirin",
                    {{"MW", "180.16"}, {"Formula", "C9H8O4"}}},
                   {sdfRecord("Ethanol"), "Ethanol", {}}};
    QTest::addRow("CR LF line endings")
        << Records{{sdfRecord("First", {{"NAME", "value one"}, {"B", "b"}}, "\r\n"), "First",
                    {{"NAME", "value one"}, {"B", "b"}}},
                   {sdfRecord("Second", {}, "\r\n"), "Second", {}}};
    // The end line may carry blanks, tabs, form feeds and vertical tabs on either side of "$$$$"
    // and still ends the record.
    QTest::addRow("end line with blanks and tabs")
        << Records{{record("Blank end", {"> <A>", "a"}, "\f \t$$$$\t \v\n"), "Blank end", {{"A", "a"}}}, first};
    // "$$$$x" before any header is ignored; "$$$$ x" inside an open item becomes a value line; the
    // empty line closes the item, so "$$$$ $" after it is ignored; the record runs on to the real
    // end line.
    QTest::addRow("end line with other characters")
        << Records{{record("Not ended", {"$$$$x", "> <A>", "a", "$$$$ x", "", "$$$$ $"}), "Not ended",
                    {{"A", "a\n$$$$ x"}}},
                   first};
    // A lone "$$$$" line forms a record of its own with an empty title and no tags.
    QTest::addRow("two end lines in a row") << Records{first, {"$$$$\n", "$$$$", {}}, first};
    // Blank lines after the last end line still form one trailing record with an empty title.
    QTest::addRow("blank lines after the last end line") << Records{first, {"\n\n\n", "", {}}};
    // The blank line right after an end line becomes the next record's title line, giving that
    // record an empty title.
    QTest::addRow("blank line right after an end line")
        << Records{first, {"\n" + lines({"  second line", "", "  0  0  0  0  0  0  0  0  0  0999 V2000", "M  END",
                                         "> <A>", "a", "", "$$$$"}),
                           "", {{"A", "a"}}}};
    // An unclosed last record is still indexed, with or without a final line ending; in the second
    // row the value "a" is the last line and has no ending.
    QTest::addRow("last record without end line")
        << Records{first, {record("Two", {"> <A>", "a"}, ""), "Two", {{"A", "a"}}}};
    QTest::addRow("last record without end line or line ending")
        << Records{first, {record("Two", {"> <A>"}, "a"), "Two", {{"A", "a"}}}};
    QTest::addRow("last end line without line ending") << Records{first, {record("Two", {}, "$$$$"), "Two", {}}};
    // Items before "M  END" are not data items: only LATE is kept.
    QTest::addRow("header before M  END")
        << Records{{lines({"Early", "> <EARLY>", "early", "", "  1  0  0  0  0  0  0  0  0  0999 V2000", "M  END",
                           "> <LATE>", "late", "", "$$$$"}),
                    "Early", {{"LATE", "late"}}}};
    // Only a line reading "M  END" counts, so "M END" and "M  END x" do not open the data block
    // and the header after them is not taken as a tag.
    QTest::addRow("record without M  END")
        << Records{{lines({"No end", "  molvane", "", "M END", "M  END x", "> <A>", "a", "", "$$$$"}), "No end", {}}};
    // Blanks and tabs around "M  END" are allowed.
    QTest::addRow("M  END with blanks around it")
        << Records{{lines({"Blanks", "  M  END \t", "> <A>", "a", "", "$$$$"}), "Blanks", {{"A", "a"}}}};
    // The first line is the title even when it reads "M  END", and since the header after it is
    // read as a tag, that same line also opens the data block.
    QTest::addRow("title is M  END")
        << Records{{lines({"M  END", "> <A>", "a", "", "$$$$"}), "M  END", {{"A", "a"}}}};
    // A title shaped like a header stays the title and adds no tag.
    QTest::addRow("title looks like a header") << Records{{record("> <T>", {}), "> <T>", {}}};
    // "> <>" before any item is skipped together with the lines after it; inside item A, "> <>"
    // and the unclosed "> <B" become value lines; in "> <<X>>" the name runs from the first '<' to
    // the first '>', giving "<X".
    QTest::addRow("nothing between the brackets")
        << Records{{record("Empty name", {"> <>", "ignored", "", "> <A>", "a", "> <>", "> <B", "", "> <<X>>", "x"}),
                    "Empty name", {{"A", "a\n> <>\n> <B"}, {"<X", "x"}}}};
    // Text before the '<' and after the '>' is ignored, the name keeps its inner blanks, and no
    // blank is needed after the '>'.
    QTest::addRow("text around the brackets")
        << Records{{record("Around", {"> <MW> (1)", "180", "", "> 25 < NAME WITH SPACES > extra", "n", "",
                                      "><NOLEAD>", "lead"}),
                    "Around", {{"MW", "180"}, {" NAME WITH SPACES ", "n"}, {"NOLEAD", "lead"}}}};
    // A header line must start with '>': " > <X>" opens nothing, and " > <Y>" inside item A is
    // just a value line; the blanks around " a " stay.
    QTest::addRow("blank before the leading bracket")
        << Records{{record("Blank", {" > <X>", "x", "", "> <A>", " a ", " > <Y>", ""}), "Blank",
                    {{"A", " a \n > <Y>"}}}};
    // An item with no value line stores a null value, whether it is followed by an empty line or
    // straight by another header.
    QTest::addRow("header followed by an empty line")
        << Records{{record("Null", {"> <EMPTY>", "", "> <E1>", "> <E2>", "v", ""}), "Null",
                    {{"EMPTY", QString()}, {"E1", QString()}, {"E2", "v"}}}};
    // The title is stored untrimmed.
    QTest::addRow("untrimmed title") << Records{{record("  Spaced Title \t", {}), "  Spaced Title \t", {}}};
    QTest::addRow("header closes an open item")
        << Records{{record("Close", {"> <A>", "a", "> <B>", "b"}), "Close", {{"A", "a"}, {"B", "b"}}}};
    // An item still open at the end line keeps all its value lines, joined by '\n'.
    QTest::addRow("item open at the end line")
        << Records{{record("Open", {"> <A>", "a1", "a2"}), "Open", {{"A", "a1\na2"}}}, first};
    // A value line of blanks is not an empty line, so it is kept as the value.
    QTest::addRow("value line of spaces")
        << Records{{record("Spaces", {"> <A>", "   ", "", "> <B>", "\tb "}), "Spaces", {{"A", "   "}, {"B", "\tb "}}}};
    // The empty-title record without its leading '\n' has "T\r\r\n" put in front as its title
    // line; each line loses one CR, so the title is "T\r" and the value lines "v\r" and "\r" join
    // to "v\r\n\r".
    QTest::addRow("CR CR LF keeps one CR")
        << Records{{"T\r\r\n" + record("", {}, "").mid(1) + "> <A>\r\r\nv\r\r\n\r\r\n$$$$\r\r\n", "T\r",
                    {{"A", "v\r\n\r"}}}};
    // Text is read as UTF-8; the invalid byte in the title is expected as the replacement
    // character.
    QTest::addRow("UTF-8 and invalid bytes")
        << Records{{record("Caf\xC3\xA9 \xFF", {"> <\xC3\x84>", "\xC3\x96l"}), QString::fromUtf8("Caf\xC3\xA9 \xEF\xBF\xBD"),
                    {{QString::fromUtf8("\xC3\x84"), QString::fromUtf8("\xC3\x96l")}}}};
}

void tst_TSDFIndexer::recordRules()
{
    QFETCH(Records, records);
    QByteArray bytes;
    for (const ExpectedRecord& expected : records)
        bytes += expected.bytes;
    const QString path = writeSdf("rules.sdf", bytes);
    // Each row gets its own file and source, so molecule numbers start at 1.
    const qint64 id = registerFile(path);

    const TSDFIndexResult result = TSDFIndex::indexSource(id, path, cacheDirectory(), nullptr, {});
    QCOMPARE(result.errorMessage, QString());
    QCOMPARE(result.moleculeCount, qint64(records.size()));
    QCOMPARE(sourceColumn(id, "status").toString(), QString("ready"));

    const QList<MoleculeRow> rows = moleculeRows(id);
    QCOMPARE(rows.size(), records.size());
    // Rows must lie back to back from offset 0, each as long as its record's bytes.
    qint64 offset = 0;
    for (int i = 0; i < rows.size(); ++i) {
        const ExpectedRecord& expected = records[i];
        const MoleculeRow& row = rows[i];
        QCOMPARE(row.number, qint64(i + 1));
        QCOMPARE(row.offset, offset);
        QCOMPARE(row.length, qint64(expected.bytes.size()));
        QCOMPARE(row.title, expected.title);
        QCOMPARE(row.tags.toHex(' '), tagsBlob(expected.tags).toHex(' '));
        QCOMPARE(row.searchText, searchText(expected.title, expected.tags));
        // Checks storage classes as well as values, since a blob compared as text could still
        // match.
        QCOMPARE(row.columnTypes, QString("text blob text"));
        offset += row.length;

        // Reading a molecule back must give the exact record bytes and the same parsed title and
        // tags as the index row.
        const TSDFMolecule molecule = TSDFIndex::molecule(cacheDirectory(), id, i + 1);
        QCOMPARE(molecule.errorMessage, QString());
        QVERIFY(molecule.valid);
        QCOMPARE(molecule.record, expected.bytes);
        QCOMPARE(molecule.title, expected.title);
        QCOMPARE(molecule.tags, expected.tags);
    }
}

void tst_TSDFIndexer::tagsBlobLayout_data()
{
    QTest::addColumn<QByteArray>("dataLines");
    QTest::addColumn<QByteArray>("blob");
    // The expected blobs are spelled out byte by byte, so these rows check the stored layout
    // without relying on tagsBlob.
    QTest::addRow("no data items") << QByteArray() << QByteArray::fromHex("00000000");
    QTest::addRow("MW 180.2") << QByteArray("> <MW>\n180.2\n\n")
                              << QByteArray::fromHex("00000001" "00000004004D0057" "0000000A003100380030002E0032");
    QTest::addRow("item without value line") << QByteArray("> <E>\n\n")
                                             << QByteArray::fromHex("00000001" "000000020045" "FFFFFFFF");
    QTest::addRow("two value lines") << QByteArray("> <A>\nb\nc\n\n")
                                     << QByteArray::fromHex("00000001" "000000020041" "000000060062000A0063");
}

void tst_TSDFIndexer::tagsBlobLayout()
{
    QFETCH(QByteArray, dataLines);
    QFETCH(QByteArray, blob);
    // The record is built without an end line so that the data lines under test come right after
    // "M  END", followed by the end line.
    const QString path = writeSdf("blob.sdf", record("Blob", {}, "") + dataLines + "$$$$\n");
    const qint64 id = registerFile(path);
    QCOMPARE(TSDFIndex::indexSource(id, path, cacheDirectory(), nullptr, {}).errorMessage, QString());
    QCOMPARE(moleculeRows(id).value(0).tags.toHex(' '), blob.toHex(' '));
}

void tst_TSDFIndexer::aspirinSearchText()
{
    const QString path = writeSdf("aspirin.sdf", sdfRecord("Aspirin", {{"MW", "180.16"}, {"Formula", "C9H8O4"}}));
    const qint64 id = registerFile(path);
    QCOMPARE(TSDFIndex::indexSource(id, path, cacheDirectory(), nullptr, {}).errorMessage, QString());
    QCOMPARE(moleculeRows(id).value(0).searchText, QString("aspirin\nmw\n180.16\nformula\nc9h8o4"));
}

void tst_TSDFIndexer::emptyFile()
{
    // An empty file is a valid source with no molecules.
    const QString path = writeSdf("empty.sdf", {});
    const qint64 id = registerFile(path);
    QList<int> reports;
    const TSDFIndexResult result = TSDFIndex::indexSource(id, path, cacheDirectory(), nullptr,
                                                          [&reports](int aPercent) { reports.append(aPercent); });
    QCOMPARE(result.errorMessage, QString());
    QCOMPARE(result.moleculeCount, qint64(0));
    // A run over an empty file still reports 100 exactly once.
    QCOMPARE(reports, QList<int>{100});
    QCOMPARE(sourceColumn(id, "status").toString(), QString("ready"));
    QCOMPARE(sourceColumn(id, "molecule_count").toInt(), 0);
    QCOMPARE(moleculeRowCount(id), 0);
}

void tst_TSDFIndexer::generatedFilesAreCoveredExactly()
{
    // A fixed seed makes every run generate the same 30 files.
    QRandomGenerator random(20240611);
    const QList<QByteArray> titles = {"", "  spaced  ", "Molecule", "\xC3\x9C" "ber", "> <not a header>"};
    const QList<QByteArray> ends = {"$$$$", " $$$$", "$$$$\t ", "\t$$$$"};
    auto text = [&random](int aMinimum) {
        // Gives aMinimum to aMinimum + 11 characters from a 14-character alphabet holding no '$',
        // '<', '>' or 'M', so a random line never reads as an end line, a header or "M  END".
        QByteArray value(aMinimum + int(random.bounded(12)), ' ');
        for (char& c : value)
            c = " abcXYZ019.,-="[random.bounded(14)];
        return value;
    };

    for (int file = 0; file < 30; ++file) {
        // Each file uses one line ending throughout, picked at random.
        const QByteArray ending = random.bounded(2) ? "\r\n" : "\n";
        Records records;
        const int count = 1 + int(random.bounded(25));
        for (int n = 0; n < count; ++n) {
            ExpectedRecord expected;
            expected.title = QString::fromUtf8(titles[random.bounded(titles.size())]);
            QList<QByteArray> recordLines = {expected.title.toUtf8()};
            // One to five molfile lines, each starting with a blank so none can read as a header
            // or "M  END".
            for (int i = int(random.bounded(1, 6)); i > 0; --i)
                recordLines.append(" " + text(0));
            // About one record in five gets no "M  END"; its headers are still written, but no
            // tags are expected for it.
            const bool dataBlock = random.bounded(5) != 0;
            if (dataBlock)
                recordLines.append("M  END");
            for (int item = int(random.bounded(4)); item > 0; --item) {
                const QByteArray name = text(1);
                // Half the headers get text after the closing bracket, which the name must not
                // include.
                recordLines.append("> <" + name + ">" + (random.bounded(2) ? " (1)" : ""));
                QStringList valueLines;
                // Zero to two value lines; none gives a null value, otherwise they are joined by
                // '\n' as the indexer joins them.
                for (int i = int(random.bounded(3)); i > 0; --i) {
                    valueLines.append(QString::fromUtf8(text(1)));
                    recordLines.append(valueLines.last().toUtf8());
                }
                // Blank lines after the values close the item; several in a row must not change
                // the result.
                for (int i = int(random.bounded(3)); i > 0; --i)
                    recordLines.append("");
                if (dataBlock)
                    expected.tags.append({QString::fromUtf8(name), valueLines.isEmpty() ? QString() : valueLines.join('\n')});
            }
            recordLines.append(ends[random.bounded(ends.size())]);
            expected.bytes = lines(recordLines, ending);
            records.append(expected);
        }
        // The last record may go without its end line, and then also without its final line ending.
        if (random.bounded(2)) {
            QByteArray& last = records.last().bytes;
            // Searching backwards from before the final line ending finds the ending that precedes
            // the end line; everything after it, the end line with its own ending, is cut, e.g.
            // "...a\n$$$$\n" becomes "...a\n".
            last.chop(last.size() - last.lastIndexOf(ending, last.size() - ending.size() - 1) - ending.size());
            if (random.bounded(2))
                last.chop(ending.size());
        }

        QByteArray bytes;
        for (const ExpectedRecord& expected : records)
            bytes += expected.bytes;
        const QString path = writeSdf(QString("generated%1.sdf").arg(file), bytes);
        const qint64 id = registerFile(path);
        const TSDFIndexResult result = TSDFIndex::indexSource(id, path, cacheDirectory(), nullptr, {});
        QCOMPARE(result.errorMessage, QString());

        const QList<MoleculeRow> rows = moleculeRows(id);
        QCOMPARE(rows.size(), records.size());
        qint64 offset = 0;
        for (int i = 0; i < rows.size(); ++i) {
            QCOMPARE(rows[i].offset, offset);
            offset += rows[i].length;
            QCOMPARE(rows[i].title, records[i].title);
            QCOMPARE(rows[i].tags.toHex(), tagsBlob(records[i].tags).toHex());
            const TSDFMolecule molecule = TSDFIndex::molecule(cacheDirectory(), id, i + 1);
            QVERIFY2(molecule.valid, qPrintable(molecule.errorMessage));
            QCOMPARE(molecule.record, records[i].bytes);
        }
        // The rows together must cover the whole file, with no gap and nothing left over.
        QCOMPARE(offset, qint64(bytes.size()));
    }
}

void tst_TSDFIndexer::successfulRun()
{
    const QString path = writeSdf("three.sdf", sdfRecord("A") + sdfRecord("B") + sdfRecord("C"));
    const qint64 id = registerFile(path);
    // What an earlier failed run left; the run starts from scratch and takes its own snapshot.
    QVERIFY(sqlExec(databasePath(), QString("UPDATE sources SET status='error', error_message='old failure', "
                                            "source_size=1, source_mtime_ms=2 WHERE id=%1").arg(id)));

    const auto cancel = std::make_shared<std::atomic<bool>>(false);
    // A path with a ".." part checks that the result reports the normalized file path.
    const TSDFIndexResult result = TSDFIndex::indexSource(id, workDir->filePath("files/../files/three.sdf"),
                                                          cacheDirectory(), cancel, {});
    // After the earlier error the run must leave the source ready, clear its message and store the
    // file's current size and modification time.
    QCOMPARE(result.sourceId, id);
    QCOMPARE(result.filePath, normalizedPath(path));
    QCOMPARE(result.databasePath, databasePath());
    QCOMPARE(result.errorMessage, QString());
    QCOMPARE(result.moleculeCount, qint64(3));
    QVERIFY(!result.cancelled);

    QCOMPARE(sourceColumn(id, "status").toString(), QString("ready"));
    QCOMPARE(sourceColumn(id, "error_message").toString(), QString(""));
    QCOMPARE(sourceColumn(id, "molecule_count").toInt(), 3);
    QCOMPARE(sourceColumn(id, "source_size").toLongLong(), QFileInfo(path).size());
    QCOMPARE(sourceColumn(id, "source_mtime_ms").toLongLong(), QFileInfo(path).lastModified().toMSecsSinceEpoch());
    QCOMPARE(moleculeRowCount(id), 3);
}

void tst_TSDFIndexer::reindexingReplacesRows()
{
    const QString path = writeSdf("shrinks.sdf", sdfRecord("A") + sdfRecord("B") + sdfRecord("C"));
    const qint64 id = registerFile(path);
    // A first run of three records; the file is then rewritten with two.
    QCOMPARE(TSDFIndex::indexSource(id, path, cacheDirectory(), nullptr, {}).moleculeCount, qint64(3));

    QVERIFY(writeFile(path, sdfRecord("D") + sdfRecord("E")));
    // Registering again without the third flag still reports that the changed file needs indexing.
    QVERIFY(TSDFIndex::addSource(path, cacheDirectory(), false).needsIndexing);
    const TSDFIndexResult result = TSDFIndex::indexSource(id, path, cacheDirectory(), nullptr, {});
    QCOMPARE(result.errorMessage, QString());
    QCOMPARE(sourceColumn(id, "molecule_count").toInt(), 2);
    const QList<MoleculeRow> rows = moleculeRows(id);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].title, QString("D"));
    QCOMPARE(rows[1].title, QString("E"));
}

void tst_TSDFIndexer::progress_data()
{
    QTest::addColumn<int>("lineCount");
    QTest::addColumn<int>("shortenBy");
    QTest::addColumn<QList<int>>("reports");
    // Reports follow each full MiB read plus one at the end, truncated to whole percents: 32769
    // lines are 2 MiB and 64 bytes, so 1 MiB gives 49 and 2 MiB 99; exactly 1 MiB gives its MiB
    // report and the final one, while one byte less gives only the final report.
    QTest::addRow("3 MiB") << 49152 << 0 << QList<int>{33, 66, 100, 100};
    QTest::addRow("2 MiB and one line") << 32769 << 0 << QList<int>{49, 99, 100};
    QTest::addRow("1 MiB") << 16384 << 0 << QList<int>{100, 100};
    QTest::addRow("1 MiB less one byte") << 16384 << 1 << QList<int>{100};
    QTest::addRow("small file") << 40 << 0 << QList<int>{100};
}

void tst_TSDFIndexer::progress()
{
    QFETCH(int, lineCount);
    QFETCH(int, shortenBy);
    QFETCH(QList<int>, reports);
    // Shortening takes blanks from the padding of the last line.
    const QString path = writeSdf("progress.sdf", paddedFile(lineCount, 16).remove(qsizetype(lineCount) * cLineSize - 2, shortenBy));
    const qint64 id = registerFile(path);

    QList<int> received;
    const TSDFIndexResult result = TSDFIndex::indexSource(id, path, cacheDirectory(), nullptr,
                                                          [&received](int aPercent) { received.append(aPercent); });
    QCOMPARE(result.errorMessage, QString());
    // Rounding up counts an unclosed last record: 40 lines give records of 16, 16 and 8 lines, so
    // 3.
    QCOMPARE(result.moleculeCount, qint64((lineCount + 15) / 16));
    QCOMPARE(received, reports);
}

void tst_TSDFIndexer::commitsEveryThousandRows()
{
    // 2,500 records of 1,024 bytes: the reports come after records 1,024 and 2,048.
    const QString path = writeSdf("batches.sdf", paddedFile(2500 * 16, 16));
    const qint64 id = registerFile(path);

    QStringList observed;
    // Runs inside the progress callback and reads through separate connections, so it sees only
    // what the run has committed so far.
    auto observe = [&](int aPercent) {
        QString error;
        observed.append(QString("%1%: %2 rows, %3, %4 browsable")
                            .arg(aPercent)
                            .arg(moleculeRowCount(id))
                            .arg(sourceColumn(id, "status").toString())
                            .arg(TSDFIndex::enabledMoleculeCount(cacheDirectory(), &error)) + error);
    };
    const TSDFIndexResult result = TSDFIndex::indexSource(id, path, cacheDirectory(), nullptr, observe);
    QCOMPARE(result.errorMessage, QString());
    QCOMPARE(result.moleculeCount, qint64(2500));
    // Rows are committed in batches of 1,000, so records 1,024 and 2,048 find 1,000 and 2,000
    // rows; the source counts as browsable only once it is ready.
    QCOMPARE(observed, (QStringList{"40%: 1000 rows, indexing, 0 browsable", "81%: 2000 rows, indexing, 0 browsable",
                                    "100%: 2500 rows, ready, 2500 browsable"}));
    QCOMPARE(sourceColumn(id, "molecule_count").toInt(), 2500);
}

void tst_TSDFIndexer::failingStatement_data()
{
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<bool>("cancelAfterLastLine");
    QTest::addColumn<qint64>("moleculeCount");
    QTest::addColumn<QList<int>>("reports");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("storedError");
    QTest::addColumn<bool>("oldRowsKept");

    // Before the run starts nothing of the source changes.
    QTest::addRow("setting indexing") << "BEFORE UPDATE OF status ON sources WHEN NEW.status = 'indexing'" << false
                                      << qint64(0) << QList<int>{} << "ready" << "" << true;
    // A refused delete of the old rows must leave them in place while the source is still marked
    // as failed.
    QTest::addRow("delete before the run")
        << "BEFORE DELETE ON molecules" << false << qint64(0) << QList<int>{} << "error" << "refused" << true;
    // Record 1,500 comes after the first report at 1 MiB; the failed run must leave none of its
    // rows, old or new.
    QTest::addRow("insert of row 1500") << "BEFORE INSERT ON molecules WHEN NEW.molecule_no = 1500" << false
                                        << qint64(1500) << QList<int>{40} << "error" << "refused" << false;
    // The rows of the batches committed before the final update must not stay behind either.
    QTest::addRow("final update") << "BEFORE UPDATE OF status ON sources WHEN NEW.status = 'ready'" << false
                                  << qint64(2500) << QList<int>{40, 81} << "error" << "refused" << false;
    // The cancel comes after the last line, so the insert of the unclosed last record still runs
    // and fails: the run is cancelled all the same and keeps the failure's text.
    QTest::addRow("final insert, cancelled after the last line")
        << "BEFORE INSERT ON molecules WHEN NEW.molecule_no = 1024" << true << qint64(1024) << QList<int>{100}
        << "pending" << "refused" << false;
}

void tst_TSDFIndexer::failingStatement()
{
    QFETCH(QString, trigger);
    QFETCH(bool, cancelAfterLastLine);
    QFETCH(qint64, moleculeCount);
    QFETCH(QList<int>, reports);
    QFETCH(QString, status);
    QFETCH(QString, storedError);
    QFETCH(bool, oldRowsKept);
    // 2,500 records of 1,024 bytes, or exactly 1 MiB whose last record has no end line.
    const QByteArray bytes = cancelAfterLastLine ? paddedFile(16384, 16, false) : paddedFile(2500 * 16, 16);
    const QString path = writeSdf("fails.sdf", bytes);
    const qint64 id = registerFile(path);
    // A first run without the trigger gives the source rows and a molecule count, so the test can
    // see what the failing run keeps or removes.
    const qint64 indexed = TSDFIndex::indexSource(id, path, cacheDirectory(), nullptr, {}).moleculeCount;
    QCOMPARE(moleculeRowCount(id), int(indexed));
    // The trigger makes the one statement named in the row fail with the message "refused".
    QVERIFY(sqlExec(databasePath(), "CREATE TRIGGER refuse " + trigger + " BEGIN SELECT RAISE(ABORT, 'refused'); END"));

    const auto cancelFlag = std::make_shared<std::atomic<bool>>(false);
    QList<int> received;
    // Only the last row sets the cancel flag, from the callback after the last line.
    const TSDFIndexResult result = TSDFIndex::indexSource(id, path, cacheDirectory(), cancelFlag, [&](int aPercent) {
        received.append(aPercent);
        if (cancelAfterLastLine)
            cancelFlag->store(true);
    });
    QVERIFY(sqlExec(databasePath(), "DROP TRIGGER refuse"));

    QVERIFY2(result.errorMessage.contains("refused"), qPrintable(result.errorMessage));
    QCOMPARE(result.cancelled, cancelAfterLastLine);
    QCOMPARE(result.moleculeCount, moleculeCount);
    QCOMPARE(received, reports);
    QCOMPARE(sourceColumn(id, "status").toString(), status);
    // An empty storedError means nothing may be stored; otherwise the stored message must equal
    // the one returned.
    QCOMPARE(sourceColumn(id, "error_message").toString(), storedError.isEmpty() ? storedError : result.errorMessage);
    // The molecule count of the first run stays in every row.
    QCOMPARE(sourceColumn(id, "molecule_count").toLongLong(), indexed);
    // Either the first run's rows are untouched, or none remain at all.
    QCOMPARE(moleculeRowCount(id), oldRowsKept ? int(indexed) : 0);
}

void tst_TSDFIndexer::cancel_data()
{
    QTest::addColumn<int>("lineCount");
    QTest::addColumn<bool>("closeLast");
    QTest::addColumn<QList<int>>("reports");
    // The first report comes after record 1,024; the run leaves before the next line.
    QTest::addRow("during the scan") << 49152 << true << QList<int>{33};
    // Exactly 1 MiB whose last record has no end line: the only report comes after the last line,
    // so the final insert of that record still runs.
    QTest::addRow("after the last line") << 16384 << false << QList<int>{100};
}

void tst_TSDFIndexer::cancel()
{
    QFETCH(int, lineCount);
    QFETCH(bool, closeLast);
    QFETCH(QList<int>, reports);
    const QString path = writeSdf("cancel.sdf", paddedFile(lineCount, 16, closeLast));
    const qint64 id = registerFile(path);
    // An old message on the source checks that a cancelled run clears it.
    QVERIFY(sqlExec(databasePath(), QString("UPDATE sources SET error_message='old' WHERE id=%1").arg(id)));

    const auto cancelFlag = std::make_shared<std::atomic<bool>>(false);
    QList<int> received;
    const TSDFIndexResult result = TSDFIndex::indexSource(id, path, cacheDirectory(), cancelFlag, [&](int aPercent) {
        received.append(aPercent);
        // Cancelling from the first report makes the run stop at its next check of the flag.
        cancelFlag->store(true);
    });
    QVERIFY(result.cancelled);
    QCOMPARE(result.errorMessage, QString());
    // 1,024 in both rows: the scan stops after record 1,024, and the second file holds exactly
    // 1,024 records.
    QCOMPARE(result.moleculeCount, qint64(1024));
    QCOMPARE(received, reports);
    // A cancelled run leaves the source pending, with no rows and a molecule count of 0.
    QCOMPARE(sourceColumn(id, "status").toString(), QString("pending"));
    QCOMPARE(sourceColumn(id, "error_message").toString(), QString(""));
    QCOMPARE(sourceColumn(id, "molecule_count").toInt(), 0);
    QCOMPARE(moleculeRowCount(id), 0);
}

void tst_TSDFIndexer::fileChangedDuringRun_data()
{
    QTest::addColumn<bool>("append");
    QTest::addRow("appended to") << true;
    QTest::addRow("touched") << false;
}

void tst_TSDFIndexer::fileChangedDuringRun()
{
    QFETCH(bool, append);
    const QString path = writeSdf("changing.sdf", paddedFile(49152, 16));
    const qint64 id = registerFile(path);
    const qint64 registeredSize = QFileInfo(path).size();

    bool changed = false;
    // Only the first report changes the file; later ones return at once.
    const TSDFIndexResult result = TSDFIndex::indexSource(id, path, cacheDirectory(), nullptr, [&](int) {
        if (changed)
            return;
        QFile file(path);
        // Either a record is appended or the file is touched with touchFile; both must count as a
        // change.
        changed = append ? file.open(QIODevice::Append) && file.write(sdfRecord("Late")) > 0 : touchFile(path);
    });
    QVERIFY(changed);
    QCOMPARE(result.errorMessage, cFileChanged);
    QVERIFY(!result.cancelled);
    // 49152 lines hold 3072 records, so a count of at least 3072 shows the run read through the
    // whole original file before reporting the change.
    QVERIFY(result.moleculeCount >= 3072);
    QCOMPARE(sourceColumn(id, "status").toString(), QString("error"));
    QCOMPARE(sourceColumn(id, "error_message").toString(), cFileChanged);
    // The stored size stays the one from registration, not the size after the change.
    QCOMPARE(sourceColumn(id, "source_size").toLongLong(), registeredSize);
    QCOMPARE(sourceColumn(id, "molecule_count").toInt(), 0);
    QCOMPARE(moleculeRowCount(id), 0);
}

void tst_TSDFIndexer::fileNotFound_data()
{
    QTest::addColumn<bool>("directory");
    QTest::addRow("file deleted") << false;
    QTest::addRow("directory in its place") << true;
}

void tst_TSDFIndexer::fileNotFound()
{
    QFETCH(bool, directory);
    const QString path = writeSdf("gone.sdf", sdfRecord("A"));
    const qint64 id = registerFile(path);
    // A stale row for the source, which a run that cannot find its file must leave alone.
    QVERIFY(sqlExec(databasePath(), QString("INSERT INTO molecules VALUES (%1, 1, 0, 10, 'old', X'00000000', 'old')").arg(id)));
    QVERIFY(QFile::remove(path));
    // A directory at the file's path must count as not found as well.
    if (directory)
        QVERIFY(QDir().mkpath(path));

    QList<int> reports;
    const TSDFIndexResult result = TSDFIndex::indexSource(id, path, cacheDirectory(), nullptr,
                                                          [&reports](int aPercent) { reports.append(aPercent); });
    QCOMPARE(result.sourceId, id);
    QCOMPARE(result.filePath, normalizedPath(path));
    QCOMPARE(result.databasePath, databasePath());
    QCOMPARE(result.errorMessage, QString("SDF file not found"));
    QCOMPARE(result.moleculeCount, qint64(0));
    QVERIFY(!result.cancelled);
    // The run fails before it reads anything, so no progress is reported.
    QVERIFY(reports.isEmpty());
    QCOMPARE(sourceColumn(id, "status").toString(), QString("error"));
    QCOMPARE(sourceColumn(id, "error_message").toString(), QString("SDF file not found"));
    QCOMPARE(moleculeRowCount(id), 1);
}

void tst_TSDFIndexer::fileCannotBeOpened()
{
    // unopenableFile returns an empty string when no such file can be made, and the test is then
    // skipped.
    const QString unopenable = unopenableFile(workDir->path());
    if (unopenable.isEmpty())
        QSKIP("No regular file that refuses to be opened for reading is at hand for this user");
    QFile probe(unopenable);
    // The probe confirms the file cannot be opened and gives the error text the run must return
    // and store.
    QVERIFY(!probe.open(QIODevice::ReadOnly));

    // The source id belongs to another registered file; the run is pointed at the unopenable path
    // instead.
    const qint64 id = registerFile(writeSdf("registered.sdf", sdfRecord("A")));
    const TSDFIndexResult result = TSDFIndex::indexSource(id, unopenable, cacheDirectory(), nullptr, {});
    QCOMPARE(result.errorMessage, probe.errorString());
    QCOMPARE(result.moleculeCount, qint64(0));
    QCOMPARE(sourceColumn(id, "status").toString(), QString("error"));
    QCOMPARE(sourceColumn(id, "error_message").toString(), probe.errorString());
}

void tst_TSDFIndexer::withoutProgressAndCancelFlag()
{
    // More than 1 MiB, so the run passes report points with no callback and no cancel flag to use.
    const QString path = writeSdf("plain.sdf", paddedFile(49152, 16));
    const qint64 id = registerFile(path);
    const TSDFIndexResult result = TSDFIndex::indexSource(id, path, cacheDirectory(), nullptr, {});
    QCOMPARE(result.errorMessage, QString());
    QVERIFY(!result.cancelled);
    QCOMPARE(result.moleculeCount, qint64(3072));
    QCOMPARE(moleculeRowCount(id), 3072);
    QCOMPARE(sourceColumn(id, "status").toString(), QString("ready"));
}

void tst_TSDFIndexer::sourceRemovedDuringRun()
{
    // The first report comes after record 1,024, while the run holds its write lock; the removal
    // then waits for the commit after row 2,000, and the insert of row 2,001 meets the foreign key.
    const QString path = writeSdf("removed.sdf", paddedFile(2500 * 16, 16));
    const qint64 id = registerFile(path);
    const QString cache = cacheDirectory();

    std::thread remover;
    bool removed = false;
    QString removeError;
    // QVERIFY returns early on failure, and a joinable std::thread destroyed unjoined terminates
    // the program, so the guard joins it on every path.
    const auto joined = qScopeGuard([&remover] {
        if (remover.joinable())
            remover.join();
    });
    const TSDFIndexResult result = TSDFIndex::indexSource(id, path, cache, nullptr, [&](int) {
        // Only the first report starts the remover.
        if (remover.joinable())
            return;
        remover = std::thread([&] { removed = TSDFIndex::removeSource(cache, id, &removeError); });
        // The removal counts as under way once its connection exists; the run's next commit must
        // find it so.
        const QDeadlineTimer deadline(30000);
        // Connection names are registered process-wide, so a second name shows that the remover's
        // connection exists beside the run's.
        while (QSqlDatabase::connectionNames().size() < 2 && !deadline.hasExpired())
            std::this_thread::yield();
    });
    QVERIFY(remover.joinable());
    remover.join();

    QVERIFY2(removed, qPrintable(removeError));
    QVERIFY2(result.errorMessage.contains("FOREIGN KEY constraint failed"), qPrintable(result.errorMessage));
    QVERIFY(!result.cancelled);
    // The removal gets in at the commit after row 2,000, so the insert of row 2,001 is the one
    // that fails.
    QCOMPARE(result.moleculeCount, qint64(2001));
    // The removal took both the source and its rows, leaving both tables empty.
    QCOMPARE(sqlValue(databasePath(), "SELECT COUNT(*) FROM sources").toInt(), 0);
    QCOMPARE(sqlValue(databasePath(), "SELECT COUNT(*) FROM molecules").toInt(), 0);
}

void tst_TSDFIndexer::catalogueWritesDuringRun()
{
    // Every kind of catalogue write, over and over while a long run holds the write lock between
    // its commits: each one waits for the run's next commit, and none may fail.
    const QString path = writeSdf("long.sdf", paddedFile(20000 * 16, 16));
    const qint64 id = registerFile(path);
    const QString known = writeSdf("known.sdf", sdfRecord("Known"));
    const qint64 knownId = registerFile(known);
    // The known file is indexed before the long run, so registering it again must not ask for
    // indexing.
    QCOMPARE(TSDFIndex::indexSource(knownId, known, cacheDirectory(), nullptr, {}).errorMessage, QString());
    const QString fresh = writeSdf("fresh.sdf", sdfRecord("Fresh"));
    const QString cache = cacheDirectory();

    std::atomic<bool> running{true};
    TSDFIndexResult result;
    // The run goes on its own thread while this thread writes to the catalogue in a loop until the
    // run ends.
    std::thread worker([&] {
        result = TSDFIndex::indexSource(id, path, cache, nullptr, {});
        running = false;
    });

    QStringList failures;
    int roundsWhileIndexing = 0;
    for (int round = 0; running; ++round) {
        // Counts the rounds that found the source still indexing, which must be at least one for
        // the test to prove anything.
        if (sourceColumn(id, "status").toString() == QLatin1String("indexing"))
            ++roundsWhileIndexing;
        const auto note = [&failures, round](bool aSucceeded, const char* aWhat, const QString& aError) {
            if (!aSucceeded)
                failures.append(QString("round %1, %2: %3").arg(round).arg(aWhat, aError));
        };
        // Each round goes through every kind of catalogue write; the fresh file is registered,
        // ordered, given an error and removed again, so the next round can add it anew.
        const TSDFAddSourceResult again = TSDFIndex::addSource(known, cache, false);
        note(again.errorMessage.isEmpty() && !again.needsIndexing, "known file registered again", again.errorMessage);
        const TSDFAddSourceResult added = TSDFIndex::addSource(fresh, cache, true);
        note(added.errorMessage.isEmpty(), "new file registered", added.errorMessage);
        QString error;
        // Alternating the enabled flag makes each round a real change.
        note(TSDFIndex::setSourceEnabled(cache, knownId, round % 2 == 0, &error), "enabled", error);
        note(TSDFIndex::setSourceOrder(cache, {knownId, id, added.sourceId}, &error), "ordered", error);
        note(TSDFIndex::setSourceError(cache, added.sourceId, "noted", &error), "error noted", error);
        note(TSDFIndex::removeSource(cache, added.sourceId, &error), "removed", error);
    }
    worker.join();

    qInfo("%d rounds of writes while indexing", roundsWhileIndexing);
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    QVERIFY2(roundsWhileIndexing > 0, "the run ended before a write was made");
    QCOMPARE(result.errorMessage, QString());
    // No write may have disturbed the run: all 20,000 rows are there and the source is ready.
    QCOMPARE(result.moleculeCount, qint64(20000));
    QCOMPARE(moleculeRowCount(id), 20000);
    QCOMPARE(sourceColumn(id, "status").toString(), QString("ready"));
}

void tst_TSDFIndexer::cancelWhileWritersAreLetIn()
{
    const QString path = writeSdf("waits.sdf", paddedFile(2500 * 16, 16));
    const qint64 id = registerFile(path);
    const QString cache = cacheDirectory();

    // A write to another index that cannot finish, because a connection of the test's own holds
    // that index's write lock: the run lets it in after its first commit and waits for it.
    const QString otherCache = workDir->filePath("other");
    // A second index, whose write lock the test holds so that a write to it cannot finish.
    QVERIFY(TSDFIndex::initialize(otherCache, nullptr));
    const QString lockHolder = QStringLiteral("lock holder");
    {
        QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), lockHolder);
        holder.setDatabaseName(TSDFIndex::databaseFilePath(otherCache));
        QVERIFY(holder.open());
        // BEGIN IMMEDIATE takes the database's write lock at once and keeps it until the rollback.
        QVERIFY(QSqlQuery(holder).exec(QStringLiteral("BEGIN IMMEDIATE")));
    }
    // The contains check lets releaseLock run twice, once in the test and once from the guard.
    const auto releaseLock = [&lockHolder] {
        if (!QSqlDatabase::contains(lockHolder))
            return;
        QSqlQuery(QSqlDatabase::database(lockHolder, false)).exec(QStringLiteral("ROLLBACK"));
        QSqlDatabase::removeDatabase(lockHolder);
    };
    std::thread writer;
    std::thread worker;
    // The lock is released before joining, since the writer cannot finish while the lock is held.
    const auto finished = qScopeGuard([&] {
        releaseLock();
        for (std::thread* thread : {&writer, &worker}) {
            if (thread->joinable())
                thread->join();
        }
    });

    std::atomic<bool> writerDone{false};
    bool written = false;
    QString writeError;
    writer = std::thread([&] {
        // Blocks on the held lock, so it cannot be done before releaseLock runs.
        written = TSDFIndex::setSourceEnabled(otherCache, 1, false, &writeError);
        writerDone = true;
    });
    // Two connections, the holder's and the writer's, show that the write is under way before the
    // run starts.
    QTRY_COMPARE(QSqlDatabase::connectionNames().size(), 2);

    const auto cancelFlag = std::make_shared<std::atomic<bool>>(false);
    std::atomic<bool> runDone{false};
    TSDFIndexResult result;
    worker = std::thread([&] {
        result = TSDFIndex::indexSource(id, path, cache, cancelFlag, {});
        runDone = true;
    });
    // 1,000 rows are visible once the run's first commit is done, which is when it lets the
    // waiting writer in.
    QTRY_COMPARE_WITH_TIMEOUT(moleculeRowCount(id), 1000, 30000);

    // A turn may last 5 s; a cancelled run must not sit it out.
    cancelFlag->store(true);
    // The run must end within 2 s of the cancel, well inside one turn.
    QTRY_VERIFY_WITH_TIMEOUT(runDone, 2000);
    // The writer still blocked after the run ended shows the run was waiting on it when it was
    // cancelled.
    QVERIFY2(!writerDone, "the writer finished before the run, so the run never waited for it");
    releaseLock();
    writer.join();
    worker.join();

    QVERIFY2(written, qPrintable(writeError));
    QVERIFY(result.cancelled);
    QCOMPARE(result.errorMessage, QString());
    QCOMPARE(sourceColumn(id, "status").toString(), QString("pending"));
    QCOMPARE(moleculeRowCount(id), 0);
}

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(tst_TSDFIndexer)
#include "tst_tsdfindexer.moc"
