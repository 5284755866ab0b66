#include "hardeningsupport.h"
#include "testsupport.h"
#include "tsdfindex.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <functional>

using namespace TestSupport;

namespace {

// Started with this argument, the test executable is the process that gets killed.
const char cChildArgument[] = "--index-until-killed";
// From this percentage on, the child stays inside its progress report, within the run's open
// transaction, so that the kill lands inside the run however fast the machine is.
constexpr int cHoldPercent = 50;
constexpr int cRecordCount = 40000;
constexpr int cRowsPerCommit = 1000;
constexpr int cTimeout = 120000;

// Indexes one source and writes each progress report to stdout as a line "progress <percent>".
// Arguments: the cache directory, the source id, the file path.
int indexUntilKilled(const QStringList& aArguments)
{
    const std::function<void(int)> progress = [](int aPercent) {
        std::printf("progress %d\n", aPercent);
        std::fflush(stdout);
        // The parent never writes: this waits for the kill.
        while (aPercent >= cHoldPercent && std::getchar() != EOF) {
        }
    };
    const TSDFIndexResult result =
        TSDFIndex::indexSource(aArguments.at(3).toLongLong(), aArguments.at(4), aArguments.at(2), {}, progress);
    std::printf("finished %s\n", qPrintable(result.errorMessage));
    return 0;
}

QString sourceStatus(const QString& aDatabase, qint64 aSourceId)
{
    return sqlValue(aDatabase, QStringLiteral("SELECT status FROM sources WHERE id=%1").arg(aSourceId)).toString();
}

qint64 moleculeRowCount(const QString& aDatabase, qint64 aSourceId)
{
    return sqlValue(aDatabase, QStringLiteral("SELECT COUNT(*) FROM molecules WHERE source_id=%1").arg(aSourceId))
        .toLongLong();
}

} // namespace

// A process killed while it indexes leaves a sound database: the next start finds the source
// "pending", indexes it again in full, and no other source lost anything.
class tst_CrashRecovery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void killedWhileIndexing_data();
    void killedWhileIndexing();
};

void tst_CrashRecovery::killedWhileIndexing_data()
{
    QTest::addColumn<int>("killAtPercent");
    // The child goes on indexing after its first report, so the kill lands wherever it is then.
    QTest::addRow("at the first progress report") << 0;
    QTest::addRow("inside a progress report") << cHoldPercent;
}

void tst_CrashRecovery::killedWhileIndexing()
{
    QFETCH(int, killAtPercent);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString cache = folder.filePath(QStringLiteral("cache"));
    const QString database = TSDFIndex::databaseFilePath(cache);
    QString error;
    const Hardening::Bystander bystander =
        Hardening::addBystander(cache, folder.filePath(QStringLiteral("bystander.sdf")), &error);
    QVERIFY2(bystander.sourceId != 0, qPrintable(error));

    const QByteArray large = Hardening::sdfFile(QStringLiteral("Large"), cRecordCount);
    const QString largePath = folder.filePath(QStringLiteral("large.sdf"));
    QVERIFY(writeFile(largePath, large));
    const TSDFAddSourceResult added = TSDFIndex::addSource(largePath, cache, true);
    QVERIFY2(added.needsIndexing, qPrintable(added.errorMessage));

    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QString::fromLatin1(cChildArgument), cache, QString::number(added.sourceId), added.filePath});
    QVERIFY2(child.waitForStarted(cTimeout), qPrintable(child.errorString()));
    int reportedPercent = -1;
    while (reportedPercent < killAtPercent) {
        QVERIFY2(child.canReadLine() || child.waitForReadyRead(cTimeout), "the child reported no progress");
        while (child.canReadLine()) {
            const QByteArray line = child.readLine().trimmed();
            QVERIFY2(line.startsWith("progress "), line.constData());
            reportedPercent = line.mid(9).toInt();
        }
    }
    child.kill();
    QVERIFY(child.waitForFinished(cTimeout));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    // The first connection after the kill recovers the write-ahead log.
    QCOMPARE(sqlValue(database, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    QCOMPARE(sourceStatus(database, added.sourceId), QStringLiteral("indexing"));
    // Only whole batches were committed; the open one died with the process.
    const qint64 leftOver = moleculeRowCount(database, added.sourceId);
    QVERIFY2(leftOver % cRowsPerCommit == 0 && leftOver < cRecordCount, qPrintable(QString::number(leftOver)));
    error.clear();
    QCOMPARE(TSDFIndex::enabledMoleculeCount(cache, &error), qint64(bystander.moleculeRows.size()));
    QCOMPARE(error, QString());

    QVERIFY2(TSDFIndex::initialize(cache, &error), qPrintable(error));
    QCOMPARE(sourceStatus(database, added.sourceId), QStringLiteral("pending"));
    QCOMPARE(Hardening::bystanderChanges(cache, bystander), QString());

    const TSDFAddSourceResult registered = TSDFIndex::addSource(largePath, cache, false);
    QCOMPARE(registered.errorMessage, QString());
    QVERIFY(registered.needsIndexing);
    const TSDFIndexResult indexed = TSDFIndex::indexSource(registered.sourceId, registered.filePath, cache, {}, {});
    QCOMPARE(indexed.errorMessage, QString());
    QCOMPARE(indexed.moleculeCount, qint64(cRecordCount));
    QCOMPARE(sourceStatus(database, added.sourceId), QStringLiteral("ready"));
    QCOMPARE(moleculeRowCount(database, added.sourceId), qint64(cRecordCount));
    QCOMPARE(TSDFIndex::enabledMoleculeCount(cache, &error), qint64(bystander.moleculeRows.size() + cRecordCount));
    const TSDFMolecule last = TSDFIndex::molecule(cache, added.sourceId, cRecordCount);
    QVERIFY2(last.valid, qPrintable(last.errorMessage));
    QVERIFY(large.endsWith(last.record));
    QCOMPARE(last.title, QStringLiteral("Large %1").arg(cRecordCount));
    QCOMPARE(sqlValue(database, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    QCOMPARE(Hardening::bystanderChanges(cache, bystander), QString());
}

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], cChildArgument) == 0)
        return indexUntilKilled(application.arguments());
    tst_CrashRecovery test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_crashrecovery.moc"
