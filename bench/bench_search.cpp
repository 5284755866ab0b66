// Search and browse times of the SDF index on a million molecules: what the panel pays for a
// search (TSDFIndex::matchingMolecules), for counting the browse set, and for one browse step
// (TSDFIndex::moleculeAt with its record read from the file).
//
// The molecules are spread over several sources, as a user's collection would be. The index is
// built once and reused by later runs while its files stay the same. Measurements run in a child
// process, so the reported peak memory is that of the search alone.

#include "benchsupport.h"
#include "tsdfgenerator.h"
#include "tsdfindex.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTextStream>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>

namespace {

// Source i uses this seed plus i, so the four sources hold different molecules.
constexpr quint32 cSeed = 20261217;
// Molecule total of a full run, split evenly over cSourceCount sources; --quick uses
// cQuickMolecules instead.
constexpr qint64 cMolecules = 1000000;
constexpr qint64 cQuickMolecules = 20000;
constexpr int cSourceCount = 4;
constexpr int cSearchRuns = 5;
// Both run counts are odd, so each median is one measured time rather than the mean of two.
constexpr int cStepRuns = 51;
// Mixed case on purpose: the index folds the case of the search text.
const QString cCommonTerm = QStringLiteral("Methyl");

// Times each call on its own and returns the median in milliseconds; with aRuns below 1 there is
// nothing to sort, and median returns 0.
double medianMilliseconds(int aRuns, const std::function<void()>& aOperation)
{
    QList<double> times;
    for (int i = 0; i < aRuns; ++i) {
        QElapsedTimer timer;
        timer.start();
        aOperation();
        times << timer.nsecsElapsed() / 1e6;
    }
    return Bench::median(times);
}

// Body of the --child-search process. Order matters: the baseline peak is read before any index
// call, and the search peak after the searches but before counting and browsing, so it covers the
// searches alone. The match counts are those of each term's last run.
int runSearchChild(const QString& aDatabaseDirectory, const QString& aRareTerm)
{
    Bench::report(QStringLiteral("baselineKiB"), QString::number(Bench::peakResidentKiB()));
    QString error;
    qsizetype commonMatches = 0;
    qsizetype rareMatches = 0;
    // The common term is measured first, so its first run starts with no earlier search in this
    // process.
    const double commonTime = medianMilliseconds(cSearchRuns, [&] {
        commonMatches = TSDFIndex::matchingMolecules(aDatabaseDirectory, cCommonTerm, &error).size();
    });
    const double rareTime = medianMilliseconds(cSearchRuns, [&] {
        rareMatches = TSDFIndex::matchingMolecules(aDatabaseDirectory, aRareTerm, &error).size();
    });
    if (!error.isEmpty())
        return Bench::reportFailure(error);
    Bench::report(QStringLiteral("searchPeakKiB"), QString::number(Bench::peakResidentKiB()));

    qint64 count = 0;
    const double countTime =
        medianMilliseconds(cStepRuns, [&] { count = TSDFIndex::enabledMoleculeCount(aDatabaseDirectory, &error); });
    if (!error.isEmpty())
        return Bench::reportFailure(error);
    TSDFMolecule middle;
    const double stepTime =
        medianMilliseconds(cStepRuns, [&] { middle = TSDFIndex::moleculeAt(aDatabaseDirectory, count / 2); });
    // An invalid molecule or an empty record fails the child, so a fast failing call cannot pass
    // for a fast browse step.
    if (!middle.valid || middle.record.isEmpty())
        return Bench::reportFailure(
            QStringLiteral("molecule %1 could not be read: %2").arg(count / 2).arg(middle.errorMessage));

    Bench::report(QStringLiteral("commonMs"), QString::number(commonTime, 'g', 9));
    Bench::report(QStringLiteral("commonMatches"), QString::number(commonMatches));
    Bench::report(QStringLiteral("rareMs"), QString::number(rareTime, 'g', 9));
    Bench::report(QStringLiteral("rareMatches"), QString::number(rareMatches));
    Bench::report(QStringLiteral("count"), QString::number(count));
    Bench::report(QStringLiteral("countMs"), QString::number(countTime, 'g', 9));
    Bench::report(QStringLiteral("stepMs"), QString::number(stepTime, 'g', 9));
    Bench::report(QStringLiteral("stepTitle"), middle.title);
    return 0;
}

// The index is reused only when the database file exists, exactly cSourceCount sources are all
// "ready" and the enabled count equals aMolecules. An error from the source list gives false.
bool indexIsCurrent(const QString& aDatabaseDirectory, qint64 aMolecules)
{
    QString error;
    if (!QFileInfo::exists(TSDFIndex::databaseFilePath(aDatabaseDirectory)))
        return false;
    const QList<TSDFSource> sources = TSDFIndex::sources(aDatabaseDirectory, &error);
    const bool allReady = std::all_of(sources.begin(), sources.end(), [](const TSDFSource& aSource) {
        return aSource.status == QLatin1String("ready");
    });
    return error.isEmpty() && sources.size() == cSourceCount && allReady
        && TSDFIndex::enabledMoleculeCount(aDatabaseDirectory, &error) == aMolecules;
}

// Builds the index from scratch and returns the seconds that indexing took, 0 on failure.
double buildIndex(const QStringList& aFiles, const QString& aDatabaseDirectory, QString* aError)
{
    // Starts from an empty folder, so every source is added and indexed again.
    QDir(aDatabaseDirectory).removeRecursively();
    if (!TSDFIndex::initialize(aDatabaseDirectory, aError))
        return 0;
    double seconds = 0;
    for (const QString& file : aFiles) {
        const TSDFAddSourceResult source = TSDFIndex::addSource(file, aDatabaseDirectory, true);
        if (!source.errorMessage.isEmpty()) {
            *aError = QStringLiteral("%1: %2").arg(file, source.errorMessage);
            return 0;
        }
        // Only indexSource is timed for each file, addSource is not, and the times of the four
        // sources are summed.
        QElapsedTimer timer;
        timer.start();
        const TSDFIndexResult result = TSDFIndex::indexSource(source.sourceId, source.filePath, aDatabaseDirectory,
                                                              std::make_shared<std::atomic<bool>>(false), {});
        seconds += timer.nsecsElapsed() / 1e9;
        if (!result.errorMessage.isEmpty()) {
            *aError = QStringLiteral("%1: %2").arg(file, result.errorMessage);
            return 0;
        }
    }
    return seconds;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Search and browse benchmark of the SDF index"));
    parser.addHelpOption();
    const QCommandLineOption quickOption(
        QStringLiteral("quick"), QStringLiteral("Smoke check on %1 molecules.").arg(cQuickMolecules));
    const QCommandLineOption dataOption(QStringLiteral("data"),
                                        QStringLiteral("Folder for generated files and databases."),
                                        QStringLiteral("folder"));
    QCommandLineOption childOption(QStringLiteral("child-search"), QString(), QStringLiteral("folder"));
    QCommandLineOption rareOption(QStringLiteral("rare"), QString(), QStringLiteral("term"));
    childOption.setFlags(QCommandLineOption::HiddenFromHelp);
    rareOption.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOptions({quickOption, dataOption, childOption, rareOption});
    parser.process(application);

    if (parser.isSet(childOption))
        return runSearchChild(parser.value(childOption), parser.value(rareOption));

    QTextStream out(stdout);
    const bool quick = parser.isSet(quickOption);
    const qint64 molecules = quick ? cQuickMolecules : cMolecules;
    // One data folder per molecule count, so quick and full runs keep their own files and index.
    const QDir data(Bench::dataDirectory(parser.value(dataOption)) + QStringLiteral("/search-%1").arg(molecules));
    const QString databaseDirectory = data.absoluteFilePath(QStringLiteral("index"));
    QString error;

    QStringList files;
    bool anyGenerated = false;
    double sdfMiB = 0;
    // The last source takes the remainder: 1000000 splits as four times 250000, and a total of 10
    // would give 2, 2, 2 and 4.
    const qint64 perSource = molecules / cSourceCount;
    for (int i = 0; i < cSourceCount; ++i) {
        const qint64 count = i + 1 < cSourceCount ? perSource : molecules - perSource * (cSourceCount - 1);
        // The third argument is the running number of the source's first record, so numbering
        // continues across sources: source 2 starts at 250001.
        TSDFGenerator generator(cSeed + i, TSDFRecordSize::Lean, 1 + i * perSource);
        files << data.absoluteFilePath(QStringLiteral("source-%1.sdf").arg(i + 1));
        bool generated = false;
        out << "preparing " << files.last() << Qt::endl;
        // A record-count target with no byte limit.
        if (!Bench::ensureSdfFile(files.last(), generator, {0, count}, &generated, &error))
            return Bench::fail(QStringLiteral("generating %1").arg(files.last()), error);
        // Any file written in this run forces a new index, even if indexIsCurrent would accept the
        // old one.
        anyGenerated = anyGenerated || generated;
        sdfMiB += QFileInfo(files.last()).size() / Bench::cMiB;
    }

    // Stays 0 when the index is reused, and the report tests for that to say so.
    double indexSeconds = 0;
    if (anyGenerated || !indexIsCurrent(databaseDirectory, molecules)) {
        out << "indexing " << molecules << " molecules" << Qt::endl;
        indexSeconds = buildIndex(files, databaseDirectory, &error);
        if (!error.isEmpty())
            return Bench::fail(QStringLiteral("indexing"), error);
    }

    out << "measuring" << Qt::endl;
    // The last molecule of the third quarter: one match, in neither the first nor the last source.
    const QString rareTerm = QString::fromLatin1(TSDFGenerator::idOf(molecules * 3 / 4));
    const QHash<QString, QString> values =
        Bench::runChild({QStringLiteral("--child-search"), databaseDirectory, QStringLiteral("--rare"), rareTerm},
                        &error);
    if (!error.isEmpty())
        return Bench::fail(QStringLiteral("measuring"), error);
    const auto value = [&](const char* aKey) { return values.value(QLatin1String(aKey)); };
    const auto milliseconds = [&](const char* aKey) { return QString::number(value(aKey).toDouble(), 'f', 2); };
    // The count as the child read it from the index, not the number requested.
    const qint64 count = value("count").toLongLong();
    const double databaseMiB = QFileInfo(TSDFIndex::databaseFilePath(databaseDirectory)).size() / Bench::cMiB;

    out << Qt::endl << "SDF search and browse benchmark" << (quick ? " (quick: a smoke check, not a measurement)" : "")
        << Qt::endl;
    out << "machine: " << Bench::machineDescription() << Qt::endl;
    out << QStringLiteral("index: %1 molecules in %2 sources, %3 MiB of SDF, database %4 MiB; %5")
               .arg(count)
               .arg(cSourceCount)
               .arg(sdfMiB, 0, 'f', 1)
               .arg(databaseMiB, 0, 'f', 1)
               .arg(indexSeconds > 0 ? QStringLiteral("indexed in %1 s (%2 records/s)")
                                           .arg(indexSeconds, 0, 'f', 1)
                                           .arg(qRound64(molecules / indexSeconds))
                                     : QStringLiteral("index of an earlier run reused"))
        << Qt::endl;
    out << QStringLiteral("matchingMolecules, common term \"%1\": %2 ms (median of %3), %4 matches")
               .arg(cCommonTerm, milliseconds("commonMs"))
               .arg(cSearchRuns)
               .arg(value("commonMatches"))
        << Qt::endl;
    out << QStringLiteral("matchingMolecules, rare term \"%1\": %2 ms (median of %3), %4 matches")
               .arg(rareTerm, milliseconds("rareMs"))
               .arg(cSearchRuns)
               .arg(value("rareMatches"))
        << Qt::endl;
    out << QStringLiteral("enabledMoleculeCount: %1 ms (median of %2)").arg(milliseconds("countMs")).arg(cStepRuns)
        << Qt::endl;
    out << QStringLiteral("browse step, moleculeAt(%1) with its record read: %2 ms (median of %3), \"%4\"")
               .arg(count / 2)
               .arg(milliseconds("stepMs"))
               .arg(cStepRuns)
               .arg(value("stepTitle"))
        << Qt::endl;
    out << QStringLiteral("peak RSS of the search: %1 MiB (%2 MiB before the first index call)")
               .arg(value("searchPeakKiB").toDouble() / 1024, 0, 'f', 1)
               .arg(value("baselineKiB").toDouble() / 1024, 0, 'f', 1)
        << Qt::endl;
    return 0;
}
