#pragma once

#include "indexcheck.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// One libFuzzer input through one check. The application object (the SQL module loads its
// driver plug-in only with one), the work folder and the checked source live for the whole
// process, so an input costs no more than the check itself. A broken promise aborts, which
// libFuzzer reports and saves like a crash.
template <QString (*check)(TCheckedSource&, const QByteArray&)>
int fuzzOneInput(const std::uint8_t* aData, std::size_t aSize)
{
    static int argc = 1;
    static char name[] = "molvane-fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    static QTemporaryDir workFolder;
    static TCheckedSource source(workFolder.path());

    const QString failure = check(source, QByteArray(reinterpret_cast<const char*>(aData), qsizetype(aSize)));
    if (failure.isEmpty())
        return 0;
    std::fprintf(stderr, "broken promise: %s\n", qPrintable(failure));
    std::abort();
}
