#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <utility>

// Helpers shared by the tests. Everything here works on files and connections of the test's own,
// never through the code under test.
namespace TestSupport {

using Tags = QList<std::pair<QString, QString>>;

// Writes the bytes to aPath, creating missing folders; fails the calling test's QVERIFY on error.
bool writeFile(const QString& aPath, const QByteArray& aBytes);

// One SDF record of a small valid molecule (ethanol, 2D coordinates) with the given title and
// data items, ending with its "$$$$" line. aLineEnding is used for every line.
QByteArray sdfRecord(const QString& aTitle, const Tags& aTags = {}, const QByteArray& aLineEnding = "\n");

// Raw SQL on a connection of the test's own to the database file.
bool sqlExec(const QString& aDatabasePath, const QString& aStatement, QString* aError = nullptr);
QVariant sqlValue(const QString& aDatabasePath, const QString& aStatement);
QList<QVariantList> sqlRows(const QString& aDatabasePath, const QString& aStatement);

// A regular file that cannot be opened for reading, or an empty text when there is none at hand.
// Root reads every file that permissions guard, but a write-only kernel attribute refuses reading
// to everyone; other users get a file of aFolder without read permission.
QString unopenableFile(const QString& aFolder);

// Sets the file's modification time aSeconds later than it is (content unchanged).
bool touchFile(const QString& aPath, int aSeconds = 5);

} // namespace TestSupport
