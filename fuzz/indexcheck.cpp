/*
 * Implements two fuzz checks of the SDF indexer that share one TCheckedSource. Its constructor
 * prepares a cache, registers input.sdf holding a one-atom seed record, indexes it and opens a
 * private SQLite connection. checkIndexer writes the input bytes over input.sdf and re-indexes the
 * same source. It then checks the progress reports and the sources row, and checks every molecules
 * row against the file: numbering, offsets that cover the file, storage types, end lines, and the
 * record, title and search text read back. checkTagsBlob overwrites molecule 1's tags and requires
 * either a full decode or one known error.
 */
#include "indexcheck.h"

#include "tsdfindex.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QUuid>
#include <QVariant>

#include <utility>

namespace {

using Tags = QList<std::pair<QString, QString>>;

// Compared exactly with the error that TSDFIndex::molecule returns for undecodable tags.
const QString cCannotReadTags = QStringLiteral("Cannot read SDF tags from the index");
// Files smaller than this must get no report during the scan, only the final 100.
constexpr qint64 cProgressStep = 1048576;

// checkTagsBlob compares molecule 1's read-back record with these bytes one for one.
const QByteArray cSeedRecord = "Seed\n  checks\n\n  1  0  0  0  0  0  0  0  0  0999 V2000\n"
                               "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
                               "M  END\n> <MW>\n12.01\n\n$$$$\n";

// One row of the molecules table as our own connection reads it.
struct MoleculeRow
{
    qint64 number = 0;
    qint64 offset = 0;
    qint64 length = 0;
    QString searchText;
    // SQLite typeof() of title, tags and search_text, joined with spaces, such as "text blob
    // text".
    QString storageTypes;
};

bool writeAll(const QString& aPath, const QByteArray& aBytes)
{
    QFile file(aPath);
    // Truncates first, so a shorter input leaves no tail of the previous one; returns true only
    // when every byte was written.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(aBytes) == aBytes.size();
}

// The lines of a record as the indexer reads them: split after each LF, endings kept.
QList<QByteArray> splitLines(const QByteArray& aBytes)
{
    // A last line without LF is still kept, and empty input gives an empty list: "a\nb" gives
    // "a\n" and "b".
    QList<QByteArray> lines;
    qsizetype start = 0;
    while (start < aBytes.size()) {
        const qsizetype feed = aBytes.indexOf('\n', start);
        const qsizetype end = feed < 0 ? aBytes.size() : feed + 1;
        lines.append(aBytes.mid(start, end - start));
        start = end;
    }
    return lines;
}

// Removes LF and then a CR before it, so lines ending in LF or CRLF both come out bare.
QByteArray withoutLineEnding(QByteArray aLine)
{
    if (aLine.endsWith('\n'))
        aLine.chop(1);
    if (aLine.endsWith('\r'))
        aLine.chop(1);
    return aLine;
}

bool isRecordEnd(const QByteArray& aLine)
{
    // Surrounding whitespace is tolerated, so "  $$$$ \r\n" also ends a record.
    return aLine.trimmed() == "$$$$";
}

QByteArray encodedTags(const Tags& aTags, bool aWithCount)
{
    QByteArray blob;
    // Writes a qint32 count, then each name and value as a QDataStream QString. Without the count,
    // the bytes match what follows the first four bytes of a blob.
    QDataStream stream(&blob, QIODevice::WriteOnly);
    stream.setVersion(19);
    if (aWithCount)
        stream << qint32(aTags.size());
    for (const auto& [name, value] : aTags)
        stream << name << value;
    return blob;
}

QString expectedSearchText(const QString& aTitle, const Tags& aTags)
{
    QStringList parts{aTitle};
    for (const auto& [name, value] : aTags)
        parts << name << value;
    // A title "Aspirin" with the tag ("MW", "180") gives "aspirin\nmw\n180".
    return parts.join(QLatin1Char('\n')).toCaseFolded();
}

// Whole percentages, rising during the scan, then a final 100; nothing but that 100 for a file
// smaller than one progress step.
QString checkProgress(const QList<int>& aReports, qint64 aFileSize)
{
    if (aReports.isEmpty() || aReports.last() != 100)
        return QStringLiteral("progress did not end with 100");
    if (aFileSize < cProgressStep && aReports.size() != 1)
        return QStringLiteral("progress reported during the scan of a file under 1 MiB");
    // The final 100 is excluded from the loop, so an earlier 100 from the scan may precede it.
    // Every scan report must lie in 0 to 100 and be greater than the one before.
    for (qsizetype i = 0; i + 1 < aReports.size(); ++i) {
        const int percent = aReports.at(i);
        if (percent < 0 || percent > 100 || (i > 0 && percent <= aReports.at(i - 1)))
            return QStringLiteral("progress report %1 out of order: %2").arg(i).arg(percent);
    }
    return {};
}

QString checkCatalogue(QSqlDatabase aDatabase, qint64 aSourceId, qint64 aMoleculeCount)
{
    QSqlQuery query(aDatabase);
    query.prepare(QStringLiteral("SELECT status, molecule_count, error_message FROM sources WHERE id=?"));
    query.addBindValue(aSourceId);
    if (!query.exec() || !query.next())
        return QStringLiteral("cannot read the source row: ") + query.lastError().text();
    // After a successful run the row must read ready, hold the returned molecule count and have an
    // empty error.
    if (query.value(0).toString() != QLatin1String("ready") || query.value(1).toLongLong() != aMoleculeCount
        || !query.value(2).toString().isEmpty())
        return QStringLiteral("source row after a successful run: %1, %2 molecules, \"%3\"")
            .arg(query.value(0).toString())
            .arg(query.value(1).toLongLong())
            .arg(query.value(2).toString());
    return {};
}

QString readMoleculeRows(QSqlDatabase aDatabase, qint64 aSourceId, QList<MoleculeRow>& aRows)
{
    QSqlQuery query(aDatabase);
    query.setForwardOnly(true);
    // Ordered by molecule_no, so checkCoverage sees the rows in numbering order; rows are appended
    // to aRows, which is not cleared.
    query.prepare(QStringLiteral("SELECT molecule_no, offset, length, search_text, "
                                 "typeof(title) || ' ' || typeof(tags) || ' ' || typeof(search_text) "
                                 "FROM molecules WHERE source_id=? ORDER BY molecule_no"));
    query.addBindValue(aSourceId);
    if (!query.exec())
        return QStringLiteral("cannot read the molecule rows: ") + query.lastError().text();
    while (query.next())
        aRows.append({query.value(0).toLongLong(), query.value(1).toLongLong(), query.value(2).toLongLong(),
                      query.value(3).toString(), query.value(4).toString()});
    return {};
}

// Numbered 1 to n in file order, each record starting where the one before ended, the last one
// ending at the end of the file.
QString checkCoverage(const QList<MoleculeRow>& aRows, qint64 aFileSize)
{
    // Lengths 120 and 80 at offsets 0 and 120 cover 200 bytes, which must equal the file size. So
    // an empty file must give no rows, and any other file must give at least one.
    qint64 expectedOffset = 0;
    for (qsizetype i = 0; i < aRows.size(); ++i) {
        const MoleculeRow& row = aRows.at(i);
        if (row.number != i + 1 || row.offset != expectedOffset || row.length <= 0)
            return QStringLiteral("row %1: molecule %2 at offset %3, length %4; expected molecule %5 at offset %6")
                .arg(i)
                .arg(row.number)
                .arg(row.offset)
                .arg(row.length)
                .arg(i + 1)
                .arg(expectedOffset);
        // Title and search text must be stored as text and tags as a blob.
        if (row.storageTypes != QLatin1String("text blob text"))
            return QStringLiteral("molecule %1 stored as %2").arg(row.number).arg(row.storageTypes);
        expectedOffset += row.length;
    }
    if (expectedOffset != aFileSize)
        return QStringLiteral("the records cover %1 of %2 bytes").arg(expectedOffset).arg(aFileSize);
    return {};
}

// A record ends with its first "$$$$" line; only the last record may end without one.
QString checkRecordEnd(const QByteArray& aRecord, qint64 aNumber, bool aLast)
{
    // The last line is left out because it is where $$$$ belongs. checkCoverage has already
    // required a positive length, so lines is never empty.
    const QList<QByteArray> lines = splitLines(aRecord);
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        if (isRecordEnd(lines.at(i)))
            return QStringLiteral("molecule %1 goes on after its $$$$ line %2").arg(aNumber).arg(i + 1);
    }
    if (!aLast && !isRecordEnd(lines.last()))
        return QStringLiteral("molecule %1 ends without a $$$$ line").arg(aNumber);
    return {};
}

QString checkReadBack(const TCheckedSource& aSource, const MoleculeRow& aRow, const QByteArray& aRecord)
{
    // Reads through TSDFIndex rather than this check's own connection, so the read-back path is
    // tested too.
    const TSDFMolecule molecule = TSDFIndex::molecule(aSource.cacheDirectory, aSource.sourceId, aRow.number);
    if (!molecule.valid || !molecule.errorMessage.isEmpty())
        return QStringLiteral("molecule %1 cannot be read back: %2").arg(aRow.number).arg(molecule.errorMessage);
    if (molecule.record != aRecord)
        return QStringLiteral("molecule %1 reads back %2 bytes other than the file's %3")
            .arg(aRow.number)
            .arg(molecule.record.size())
            .arg(aRecord.size());
    // The title is the first line without its ending, decoded as UTF-8.
    const QString title = QString::fromUtf8(withoutLineEnding(splitLines(aRecord).first()));
    if (molecule.title != title)
        return QStringLiteral("molecule %1 has the title \"%2\", not its first line \"%3\"")
            .arg(aRow.number)
            .arg(molecule.title, title);
    if (aRow.searchText != expectedSearchText(molecule.title, molecule.tags))
        return QStringLiteral("molecule %1: the search text is not made of its title and tags").arg(aRow.number);
    return {};
}

} // namespace

TCheckedSource::TCheckedSource(const QString& aWorkFolder)
    : cacheDirectory(QDir(aWorkFolder).filePath(QStringLiteral("cache"))),
      filePath(QDir(aWorkFolder).filePath(QStringLiteral("input.sdf"))),
      connectionName(QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    // Each step records its failure in setupError and stops; both checks then return that error on
    // every call.
    if (!TSDFIndex::initialize(cacheDirectory, &setupError))
        return;
    // The seed record gives the source a molecule 1, which checkTagsBlob overwrites.
    if (!writeAll(filePath, cSeedRecord)) {
        setupError = QStringLiteral("cannot write ") + filePath;
        return;
    }
    const TSDFAddSourceResult added = TSDFIndex::addSource(filePath, cacheDirectory, true);
    sourceId = added.sourceId;
    setupError = added.errorMessage;
    if (!setupError.isEmpty())
        return;
    const TSDFIndexResult indexed = TSDFIndex::indexSource(sourceId, filePath, cacheDirectory, {}, {});
    setupError = indexed.errorMessage;
    if (!setupError.isEmpty())
        return;
    // A random connection name keeps this connection apart from any other Qt SQL connection in the
    // process.
    QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    database.setDatabaseName(TSDFIndex::databaseFilePath(cacheDirectory));
    if (!database.open())
        setupError = database.lastError().text();
}

TCheckedSource::~TCheckedSource()
{
    // database() with false looks the connection up without reopening it; it must be closed before
    // removeDatabase.
    QSqlDatabase::database(connectionName, false).close();
    QSqlDatabase::removeDatabase(connectionName);
}

QString checkIndexer(TCheckedSource& aSource, const QByteArray& aFileBytes)
{
    if (!aSource.setupError.isEmpty())
        return aSource.setupError;
    if (!writeAll(aSource.filePath, aFileBytes))
        return QStringLiteral("cannot write ") + aSource.filePath;

    QList<int> reports;
    const TSDFIndexResult result = TSDFIndex::indexSource(aSource.sourceId, aSource.filePath, aSource.cacheDirectory,
                                                          {}, [&reports](int aPercent) { reports.append(aPercent); });
    if (!result.errorMessage.isEmpty() || result.cancelled)
        return QStringLiteral("indexing failed: ") + result.errorMessage;
    const QSqlDatabase database = QSqlDatabase::database(aSource.connectionName, false);
    QList<MoleculeRow> rows;
    // All three checks run before the loop, so rows is filled even when an earlier check fails;
    // the first non-empty failure is returned.
    for (const QString& failure : {checkProgress(reports, aFileBytes.size()),
                                   checkCatalogue(database, aSource.sourceId, result.moleculeCount),
                                   readMoleculeRows(database, aSource.sourceId, rows)}) {
        if (!failure.isEmpty())
            return failure;
    }
    if (rows.size() != result.moleculeCount)
        return QStringLiteral("%1 rows for %2 molecules").arg(rows.size()).arg(result.moleculeCount);
    const QString coverage = checkCoverage(rows, aFileBytes.size());
    if (!coverage.isEmpty())
        return coverage;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // The slice lies inside the file because checkCoverage passed.
        const QByteArray record = aFileBytes.mid(rows.at(i).offset, rows.at(i).length);
        // Only the last row may lack a $$$$ line.
        QString failure = checkRecordEnd(record, rows.at(i).number, i + 1 == rows.size());
        if (failure.isEmpty())
            failure = checkReadBack(aSource, rows.at(i), record);
        if (!failure.isEmpty())
            return failure;
    }
    return {};
}

QString checkTagsBlob(TCheckedSource& aSource, const QByteArray& aBlob)
{
    if (!aSource.setupError.isEmpty())
        return aSource.setupError;
    {
        QSqlQuery update(QSqlDatabase::database(aSource.connectionName, false));
        update.prepare(QStringLiteral("UPDATE molecules SET tags=? WHERE source_id=? AND molecule_no=1"));
        // A null array would be bound as NULL, which the column refuses.
        update.addBindValue(aBlob.isNull() ? QByteArray("") : aBlob);
        update.addBindValue(aSource.sourceId);
        // Exactly one row must change: the seed's molecule 1.
        if (!update.exec() || update.numRowsAffected() != 1)
            return QStringLiteral("cannot store the blob: ") + update.lastError().text();
    }

    const TSDFMolecule molecule = TSDFIndex::molecule(aSource.cacheDirectory, aSource.sourceId, 1);
    if (molecule.errorMessage.isEmpty()) {
        if (!molecule.valid || molecule.record != cSeedRecord)
            return QStringLiteral("the tags decode but the record does not read back");
        // Bytes after the decoded pairs are tolerated; the blob only has to begin with their
        // encoding.
        if (!aBlob.startsWith(encodedTags(molecule.tags, true)))
            return QStringLiteral("the decoded tags, written again, are not a prefix of the blob");
        return {};
    }
    // Any error other than the tags error is a broken promise.
    if (molecule.errorMessage != cCannotReadTags)
        return QStringLiteral("unexpected error for a tags blob: ") + molecule.errorMessage;
    if (molecule.valid || !molecule.record.isEmpty())
        return QStringLiteral("an unreadable tags blob still gives a record");
    // The pairs decoded before the failure are kept: they stand right after the count.
    if (!aBlob.mid(4).startsWith(encodedTags(molecule.tags, false)))
        return QStringLiteral("the pairs kept from an unreadable blob are not the blob's first pairs");
    return {};
}
