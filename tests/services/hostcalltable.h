#pragma once

#include "hostcalllog.h"

#include <QObject>
#include <QString>
#include <QTest>
#include <QVariant>

#include <functional>

// One operation of a service wrapper as a table row: the operation called on a wrapper (its
// answer as a QVariant, an invalid one for operations without a result), the host method with the
// type names it is asked under, the arguments the host must receive, the stand-in host's answer
// as the wrapper returns it, and what the wrapper returns when the call cannot be made.
template <typename Wrapper>
struct THostCallRow
{
    std::function<QVariant(Wrapper&)> call;
    QString signature;
    QVariantList arguments;
    QVariant answer;
    QVariant fallback;
};

// Drives one row three ways: against the stand-in host, which must record exactly one call of the
// row's method with the row's arguments; against an object without the method, whose "no such
// method" warning shows the type-name strings exactly as the wrapper wrote them; and on a wrapper
// of null.
template <typename Wrapper>
void verifyHostCall(const THostCallRow<Wrapper>& aRow, QObject* aHost, THostCallLog& aLog)
{
    aLog.clear();
    Wrapper reaching(aHost);
    QCOMPARE(aRow.call(reaching), aRow.answer);
    QCOMPARE(aLog.calls.size(), 1);
    QCOMPARE(aLog.calls.first().method, aRow.signature.section(QLatin1Char('('), 0, 0));
    QCOMPARE(aLog.calls.first().arguments, aRow.arguments);

    QObject without;
    Wrapper missing(&without);
    QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("QMetaObject::invokeMethod: No such method QObject::")
                                                  + aRow.signature));
    QCOMPARE(aRow.call(missing), aRow.fallback);

    Wrapper none;
    QCOMPARE(aRow.call(none), aRow.fallback);
}
