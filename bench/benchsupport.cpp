/*
 * Helpers shared by the benchmark programs. They read Linux /proc files for the CPU model and the
 * peak resident set, compute medians and generate an input file only when it is missing. They also
 * carry measurements from a child process to its parent: the child prints "child."-prefixed
 * key=value lines through report, and runChild starts the same executable with the given
 * arguments, waits for it and collects those lines into a hash. runChild turns an "error" key or a
 * failed exit into aError.
 */
#include "benchsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <sched.h>

#include <algorithm>
#include <cstdio>

namespace Bench {

namespace {

const QString cChildPrefix = QStringLiteral("child.");

// Returns the text after the first colon of the first line that starts with aKey, trimmed, or an
// empty array when the file cannot be opened or no line matches. "VmHWM:  12345 kB" gives "12345
// kB".
QByteArray procLineValue(const char* aFile, const QByteArray& aKey)
{
    QFile file(QString::fromLatin1(aFile));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // /proc files report a size of 0, so QFile::atEnd() holds from the start; readAll() reads on
    // until the kernel has nothing more.
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray& line : lines) {
        const qsizetype colon = line.indexOf(':');
        if (line.startsWith(aKey) && colon >= 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

} // namespace

QString dataDirectory(const QString& aRequested)
{
    // With no folder requested, the folder fixed at build time by MOLVANE_BENCH_DATA_DIR is used;
    // either is made absolute against the current directory.
    return QDir(aRequested.isEmpty() ? QStringLiteral(MOLVANE_BENCH_DATA_DIR) : aRequested).absolutePath();
}

QString machineDescription()
{
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    // Counts the CPUs in this process's affinity mask, which may be fewer than the machine has,
    // and gives -1 when the mask cannot be read.
    const int cpuCount = sched_getaffinity(0, sizeof(cpus), &cpus) == 0 ? CPU_COUNT(&cpus) : -1;
    const QByteArray model = procLineValue("/proc/cpuinfo", "model name");
    return QStringLiteral("%1 CPUs (nproc), %2")
        .arg(cpuCount)
        .arg(model.isEmpty() ? QStringLiteral("unknown CPU model") : QString::fromUtf8(model));
}

qint64 peakResidentKiB()
{
    // "VmHWM:     12345 kB"
    const QByteArray value = procLineValue("/proc/self/status", "VmHWM:");
    bool ok = false;
    // Keeps the text before the first space: "12345 kB" gives 12345. A missing line leaves nothing
    // to parse, so ok stays false and the result is -1.
    const qint64 kib = value.left(value.indexOf(' ')).toLongLong(&ok);
    return ok ? kib : -1;
}

double median(QList<double> aValues)
{
    if (aValues.isEmpty())
        return 0;
    std::sort(aValues.begin(), aValues.end());
    const qsizetype middle = aValues.size() / 2;
    // Even sizes average the two middle values: {4, 1, 3, 2} sorts to 1, 2, 3, 4 and gives 2.5.
    return aValues.size() % 2 == 1 ? aValues[middle] : (aValues[middle - 1] + aValues[middle]) / 2;
}

bool ensureSdfFile(const QString& aPath, TSDFGenerator& aGenerator, const TSDFGeneratorTarget& aTarget,
                   bool* aGenerated, QString* aError)
{
    *aGenerated = false;
    // Only existence is checked, not size or content, so a file left short by an interrupted run
    // is used as it stands.
    if (QFileInfo::exists(aPath))
        return true;
    if (!QDir().mkpath(QFileInfo(aPath).absolutePath())) {
        *aError = QStringLiteral("Cannot create the folder of %1").arg(aPath);
        return false;
    }
    qint64 records = 0;
    *aGenerated = true;
    return aGenerator.writeFile(aPath, aTarget, &records, aError);
}

void report(const QString& aKey, const QString& aValue)
{
    std::printf("%s%s=%s\n", qPrintable(cChildPrefix), qPrintable(aKey), qPrintable(aValue));
    // Each line is flushed at once, so lines printed before an abnormal end still reach the
    // parent's pipe.
    std::fflush(stdout);
}

int reportFailure(const QString& aError)
{
    report(QStringLiteral("error"), aError);
    return 1;
}

QHash<QString, QString> runChild(const QStringList& aArguments, QString* aError)
{
    QProcess child;
    // The child's standard error goes straight to the parent's, so only standard output is parsed
    // for keys.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), aArguments);
    // A timeout of -1 waits with no limit, for start and for finish alike.
    if (!child.waitForStarted(-1) || !child.waitForFinished(-1)) {
        *aError = child.errorString();
        return {};
    }
    QHash<QString, QString> values;
    const QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Lines without the prefix or without an equals sign after it are skipped, so other output
        // of the child does no harm; a repeated key keeps its last value.
        if (line.startsWith(cChildPrefix) && equals > 0)
            values.insert(line.mid(cChildPrefix.size(), equals - cChildPrefix.size()), line.mid(equals + 1));
    }
    // A reported error takes precedence over the exit status; a crash or nonzero exit without one
    // yields a generic message.
    if (values.contains(QStringLiteral("error")))
        *aError = values.value(QStringLiteral("error"));
    else if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        *aError = QStringLiteral("the measuring child process failed (exit code %1)").arg(child.exitCode());
    return values;
}

int fail(const QString& aWhat, const QString& aError)
{
    std::fprintf(stderr, "%s: %s: %s\n", qPrintable(QCoreApplication::applicationName()), qPrintable(aWhat),
                 qPrintable(aError));
    return 1;
}

} // namespace Bench
