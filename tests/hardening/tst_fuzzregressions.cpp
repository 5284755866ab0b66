#include "indexcheck.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <iterator>
#include <memory>
#include <utility>

namespace {

using Check = QString (*)(TCheckedSource&, const QByteArray&);

const std::pair<const char*, Check> cTargets[] = {{"sdfindexer", checkIndexer}, {"tagsblob", checkTagsBlob}};

} // namespace

// Replays every seed and past finding of the fuzz targets through the same checks, so that a
// fixed fault stays fixed without a fuzzing run.
class tst_FuzzRegressions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void replay_data();
    void replay();

private:
    QTemporaryDir workFolder;
    // One source per target, reused by its inputs as the fuzz target reuses its own.
    std::unique_ptr<TCheckedSource> sources[std::size(cTargets)];
};

// For each target its seeds, then the inputs that once broke a promise of the index.
void tst_FuzzRegressions::replay_data()
{
    QTest::addColumn<int>("target");
    QTest::addColumn<QString>("path");
    for (int target = 0; target < int(std::size(cTargets)); ++target) {
        const QString name = QString::fromLatin1(cTargets[target].first);
        const std::pair<const char*, QString> folders[] = {
            {"seed", QDir(QStringLiteral(MOLVANE_FUZZ_CORPUS)).filePath(name)},
            {"finding", QDir(qEnvironmentVariable("MOLVANE_TEST_DATA")).filePath(QStringLiteral("fuzz/") + name)}};
        for (const auto& [kind, folder] : folders) {
            const QDir dir(folder);
            for (const QString& file : dir.entryList(QDir::Files, QDir::Name))
                QTest::addRow("%s %s %s", cTargets[target].first, kind, qPrintable(file)) << target << dir.filePath(file);
        }
    }
}

void tst_FuzzRegressions::replay()
{
    QFETCH(int, target);
    QFETCH(QString, path);
    QFile input(path);
    QVERIFY2(input.open(QIODevice::ReadOnly), qPrintable(input.errorString()));
    std::unique_ptr<TCheckedSource>& source = sources[target];
    if (!source)
        source = std::make_unique<TCheckedSource>(workFolder.filePath(QString::fromLatin1(cTargets[target].first)));
    QCOMPARE(cTargets[target].second(*source, input.readAll()), QString());
}

QTEST_GUILESS_MAIN(tst_FuzzRegressions)
#include "tst_fuzzregressions.moc"
