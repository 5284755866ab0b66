/*
 * Implements the test helpers: writing files, building an SDF record in memory, running one-shot
 * SQL on a SQLite file, finding a file that cannot be read, and shifting a file's modification
 * time. Each SQL helper opens and removes its own uniquely named connection, so the calls share no
 * state and can run in any order.
 */
#include "testsupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

#include <unistd.h>

namespace TestSupport {

bool writeFile(const QString& aPath, const QByteArray& aBytes)
{
    // The parent folder is created first so that a path into a new folder can be opened; a short
    // write returns false.
    QDir().mkpath(QFileInfo(aPath).absolutePath());
    QFile file(aPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(aBytes) == aBytes.size();
}

QByteArray sdfRecord(const QString& aTitle, const Tags& aTags, const QByteArray& aLineEnding)
{
    const QList<QByteArray> molfile = {
        "  molvane-tests",
        "",
        "  3  2  0  0  0  0  0  0  0  0999 V2000",
        "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0",
        "    1.2990    0.7500    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0",
        "    2.5981    0.0000    0.0000 O   0  0  0  0  0  0  0  0  0  0  0  0",
        "  1  2  1  0",
        "  2  3  1  0",
        "M  END",
    };
    // Title line first, then the fixed molfile body; every line, blank ones included, ends with
    // aLineEnding, so "\r\n" gives CRLF throughout.
    QByteArray record = aTitle.toUtf8() + aLineEnding;
    for (const QByteArray& line : molfile)
        record += line + aLineEnding;
    // Each tag becomes a "> <name>" header line, its value line and a blank line; with no tags, "M
    // END" is followed directly by "$$$$".
    for (const auto& [name, value] : aTags) {
        record += "> <" + name.toUtf8() + ">" + aLineEnding;
        record += value.toUtf8() + aLineEnding;
        record += aLineEnding;
    }
    record += "$$$$" + aLineEnding;
    return record;
}

namespace {

// A scoped connection of the test's own, removed when it goes out of scope.
class Connection
{
public:
    // A fresh UUID as the connection name keeps each connection apart from every other one, the
    // default connection included.
    explicit Connection(const QString& aDatabasePath)
        : name(QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        database.setDatabaseName(aDatabasePath);
        // A failure to open is not reported here; it shows up in the caller as a failed exec.
        database.open();
    }
    // In each helper the connection is declared before the QSqlQuery, so the query is destroyed
    // first and removeDatabase runs after it.
    ~Connection() { QSqlDatabase::removeDatabase(name); }
    QSqlDatabase database() const { return QSqlDatabase::database(name, false); }

private:
    QString name;
};

} // namespace

bool sqlExec(const QString& aDatabasePath, const QString& aStatement, QString* aError)
{
    Connection connection(aDatabasePath);
    QSqlQuery query(connection.database());
    const bool ok = query.exec(aStatement);
    if (!ok && aError)
        *aError = query.lastError().text();
    return ok;
}

QVariant sqlValue(const QString& aDatabasePath, const QString& aStatement)
{
    Connection connection(aDatabasePath);
    QSqlQuery query(connection.database());
    // Returns an empty QVariant for a failed statement or a result with no rows; only the first
    // column of the first row is read.
    if (!query.exec(aStatement) || !query.next())
        return {};
    return query.value(0);
}

QList<QVariantList> sqlRows(const QString& aDatabasePath, const QString& aStatement)
{
    QList<QVariantList> rows;
    Connection connection(aDatabasePath);
    QSqlQuery query(connection.database());
    if (!query.exec(aStatement))
        return rows;
    while (query.next()) {
        QVariantList row;
        for (int column = 0; column < query.record().count(); ++column)
            row.append(query.value(column));
        rows.append(row);
    }
    return rows;
}

QString unopenableFile(const QString& aFolder)
{
    QStringList candidates = {QStringLiteral("/sys/bus/pci/rescan"), QStringLiteral("/sys/class/zram-control/hot_remove"),
                              QStringLiteral("/sys/power/wakeup_count")};
    // Only for a non-root user is a file of the folder made unreadable by leaving just the owner's
    // write bit; it is tried before the kernel files.
    if (geteuid() != 0) {
        const QString path = QDir(aFolder).filePath(QStringLiteral("unreadable.sdf"));
        writeFile(path, "x\n");
        QFile::setPermissions(path, QFileDevice::WriteOwner);
        candidates.prepend(path);
    }
    for (const QString& candidate : candidates) {
        QFile file(candidate);
        // A candidate counts only if it exists as a regular file and really fails to open, so a
        // missing path, or a file root can still read, is skipped.
        if (QFileInfo(candidate).isFile() && !file.open(QIODevice::ReadOnly))
            return candidate;
    }
    return {};
}

bool touchFile(const QString& aPath, int aSeconds)
{
    QFile file(aPath);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    const QDateTime modified = QFileInfo(aPath).lastModified();
    // Shifts from the current modification time, not from now: a time t with aSeconds 5 becomes t
    // + 5 s.
    return file.setFileTime(modified.addSecs(aSeconds), QFileDevice::FileModificationTime);
}

} // namespace TestSupport
