#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Checks of the SDF index against arbitrary input. The fuzz targets run them on every input, and
// a test replays them on the seed corpus and on past findings. Each returns what broke, or an
// empty text when every promise held; none of them may crash on any input.

// A work folder with an initialized index and one source, registered and indexed from a small
// record with one data item, whose file and rows the checks overwrite. It also keeps one raw
// connection of its own to the database, so that inputs cost no set-up beyond the index's own.
class TCheckedSource final
{
public:
    explicit TCheckedSource(const QString& aWorkFolder);
    ~TCheckedSource();

    TCheckedSource(const TCheckedSource&) = delete;
    TCheckedSource& operator=(const TCheckedSource&) = delete;

    QString cacheDirectory;
    QString filePath;
    qint64 sourceId = 0;
    // Why the set-up failed; every check reports it instead of checking anything.
    QString setupError;
    const QString connectionName;
};

// Indexes aFileBytes as the source's file, then checks the run's outcome, that the molecule rows
// cover the file exactly and split it at its "$$$$" lines, and that every record read back
// through the index has the file's bytes, its first line as title and a search text made of the
// title and the decoded tags.
QString checkIndexer(TCheckedSource& aSource, const QByteArray& aFileBytes);

// Stores aBlob as the tags of the source's first molecule and reads it back through the index:
// either the tags decode and, written again, are a prefix of the blob, or the molecule reports
// "Cannot read SDF tags from the index" with the pairs read before the failure.
QString checkTagsBlob(TCheckedSource& aSource, const QByteArray& aBlob);
