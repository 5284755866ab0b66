// Writes a deterministic multi-record SDF file of realistic-looking compounds, for benchmarks
// and for trying the panel on large collections.

#include "tsdfgenerator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

// Stand-alone generator: it parses the target, seed, first running number and record size, then
// writes the file in one writeFile call.
int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Generates a multi-record SDF file."));
    parser.addHelpOption();
    const QCommandLineOption sizeOption(QStringLiteral("size"), QStringLiteral("Stop at this size in MiB."),
                                        QStringLiteral("MiB"));
    const QCommandLineOption recordsOption(QStringLiteral("records"), QStringLiteral("Write this many records."),
                                           QStringLiteral("count"));
    const QCommandLineOption seedOption(QStringLiteral("seed"), QStringLiteral("Random seed (default 1)."),
                                        QStringLiteral("number"), QStringLiteral("1"));
    const QCommandLineOption firstOption(QStringLiteral("first"),
                                         QStringLiteral("Running number of the first record (default 1)."),
                                         QStringLiteral("number"), QStringLiteral("1"));
    const QCommandLineOption leanOption(QStringLiteral("lean"), QStringLiteral("Small molecules (3 to 8 atoms)."));
    parser.addOptions({sizeOption, recordsOption, seedOption, firstOption, leanOption});
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("The SDF file to write."));
    parser.process(application);

    QTextStream err(stderr);
    const QStringList files = parser.positionalArguments();
    // --size is in MiB and may be fractional: 1.5 gives 1572864 bytes. A missing option reads as
    // 0.
    const TSDFGeneratorTarget target{qint64(parser.value(sizeOption).toDouble() * 1024 * 1024),
                                     parser.value(recordsOption).toLongLong()};
    // Either target is enough and both may be given; usage errors exit with 2, write failures with
    // 1.
    if (files.size() != 1 || (target.bytes <= 0 && target.records <= 0)) {
        err << "give one output file and --size or --records" << Qt::endl;
        return 2;
    }
    // The seed defaults to 1; text that is not a number reads as 0.
    TSDFGenerator generator(parser.value(seedOption).toUInt(),
                            parser.isSet(leanOption) ? TSDFRecordSize::Lean : TSDFRecordSize::Full,
                            parser.value(firstOption).toLongLong());
    qint64 records = 0;
    QString error;
    if (!generator.writeFile(files.first(), target, &records, &error)) {
        err << files.first() << ": " << error << Qt::endl;
        return 1;
    }
    // Reports the record count from writeFile together with the file's size on disk.
    QTextStream(stdout) << files.first() << ": " << records << " records, " << QFileInfo(files.first()).size()
                        << " bytes" << Qt::endl;
    return 0;
}
