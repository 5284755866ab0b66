#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include "tsdfgenerator.h"

// What the benchmark programs share: the data folder, generated input files, peak memory,
// medians, and measurements run in a child process of the program itself.
namespace Bench {

constexpr double cMiB = 1024.0 * 1024.0;

// The folder for generated files and databases: aRequested when given, else build/bench-data.
QString dataDirectory(const QString& aRequested);

// "8 CPUs, Intel(R) Xeon(R) ...": the CPUs this process may run on (as nproc counts them) and
// the CPU model.
QString machineDescription();

// The peak resident set size of this process so far (VmHWM), in KiB; -1 when it cannot be read.
qint64 peakResidentKiB();

double median(QList<double> aValues);

// Generates the SDF file unless it exists already; generation is deterministic, so an existing
// file of that name holds the same bytes. aGenerated tells whether it had to be written.
bool ensureSdfFile(const QString& aPath, TSDFGenerator& aGenerator, const TSDFGeneratorTarget& aTarget,
                   bool* aGenerated, QString* aError);

// A measurement that must not share the parent's memory high-water mark runs in a child
// process of the same program, which reports "child.<key>=<value>" lines on standard output.
void report(const QString& aKey, const QString& aValue);
// Reports the child's failure to its parent; returns the child's exit code.
int reportFailure(const QString& aError);
QHash<QString, QString> runChild(const QStringList& aArguments, QString* aError);

// Prints "<program>: <what>: <error>" on standard error; returns the program's exit code.
int fail(const QString& aWhat, const QString& aError);

} // namespace Bench
