/*
 * Appends each received call to the log in order, or empties the log.
 */
#include "hostcalllog.h"

void THostCallLog::record(const QString& aMethod, const QVariantList& aArguments)
{
    calls.append(THostCall{aMethod, aArguments});
}

void THostCallLog::clear()
{
    calls.clear();
}
