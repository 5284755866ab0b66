#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <functional>
#include <memory>
#include <utility>

// One registered SDF file as the catalogue reports it.
struct TSDFSource
{
    qint64 id = 0;
    QString filePath;
    QString fileName;
    qint64 moleculeCount = 0;
    bool enabled = true;
    QString status;
    QString errorMessage;
};

// The outcome of registering one file; also the element of the panel's queue of indexing jobs.
// Callers look at errorMessage first: a non-empty text means the registration failed.
struct TSDFAddSourceResult
{
    qint64 sourceId = 0;
    QString filePath;
    QString errorMessage;
    bool needsIndexing = false;
};

// The outcome of one indexing run. sourceId, filePath and databasePath are set on every path.
struct TSDFIndexResult
{
    qint64 sourceId = 0;
    QString filePath;
    QString databasePath;
    QString errorMessage;
    qint64 moleculeCount = 0;
    bool cancelled = false;
};

// The identity of one molecule: its source and its 1-based number in the source's file.
struct TSDFMoleculeKey
{
    qint64 sourceId = 0;
    qint64 moleculeNumber = 0;
};

// One molecule read back. A default-constructed value is the empty molecule: what the read side
// returns, without error text, when there is no molecule at the place asked for.
struct TSDFMolecule
{
    qint64 sourceId = 0;
    qint64 moleculeNumber = 0;
    QString filePath;
    QString fileName;
    QString title;
    QList<std::pair<QString, QString>> tags;
    QByteArray record;
    QString errorMessage;
    bool valid = false;
};

// The SDF index: one SQLite database, "molvane.sqlite", in the plug-in's work folder.
//
// Every operation opens its own uniquely named connection in the calling thread and removes it
// before returning, so any operation may run on any thread; the panel runs indexSource on a
// worker of the global thread pool and everything else on the GUI thread. WAL mode and a busy
// time-out of 5000 ms keep the worker's writes and the GUI thread's reads and writes apart.
//
// Errors are values: operations returning bool, a count or a list assign the failure text to
// *error (when error is not null) and leave it untouched on success; an empty list or a count of
// 0 is also a success, so callers pass an empty text and treat a non-empty one as failure.
// Operations returning a record put the text into its errorMessage.
class TSDFIndex final
{
public:
    TSDFIndex() = delete;

    static QString databaseFilePath(const QString& cacheDirectory);
    // Creates the folder and the database on first use and turns sources left "queued" or
    // "indexing" by an earlier run into "pending". Called once by the panel, before anything else.
    static bool initialize(const QString& cacheDirectory, QString* error);

    // The source catalogue.
    static QList<TSDFSource> sources(const QString& cacheDirectory, QString* error);
    // The file path comes first here, unlike in every other operation. enable true re-enables a
    // disabled source; false leaves the flag as the user set it.
    static TSDFAddSourceResult addSource(const QString& filePath, const QString& cacheDirectory, bool enable);
    static bool setSourceEnabled(const QString& cacheDirectory, qint64 sourceId, bool enabled, QString* error);
    static bool setSourceOrder(const QString& cacheDirectory, const QList<qint64>& sourceIds, QString* error);
    static bool setSourceError(const QString& cacheDirectory, qint64 sourceId, const QString& message,
                               QString* error);
    static bool removeSource(const QString& cacheDirectory, qint64 sourceId, QString* error);

    // Indexes the file of one source. Runs on any thread; the caller runs at most one run per
    // source at a time. Setting *cancelFlag from another thread stops the run before its next
    // line, also while it waits after a commit for catalogue writes to go first; progress is
    // called on the run's own thread with whole percentages.
    static TSDFIndexResult indexSource(qint64 sourceId, const QString& filePath, const QString& cacheDirectory,
                                       const std::shared_ptr<std::atomic<bool>>& cancelFlag,
                                       const std::function<void(int)>& progress);

    // The read side: only enabled, "ready" sources are counted, searched and read.
    static qint64 enabledMoleculeCount(const QString& cacheDirectory, QString* error);
    static QList<TSDFMoleculeKey> matchingMolecules(const QString& cacheDirectory, const QString& searchText,
                                                    QString* error);
    static TSDFMolecule moleculeAt(const QString& cacheDirectory, qint64 position);
    static TSDFMolecule molecule(const QString& cacheDirectory, qint64 sourceId, qint64 moleculeNumber);
    static bool moleculePosition(const QString& cacheDirectory, const QString& sourceFilePath, qint64 moleculeNumber,
                                 const QString& searchText, qint64& position, QString* error);
};
