#pragma once

#include "hostcalllog.h"

#include <QMetaType>
#include <QObject>
#include <QRegularExpression>
#include <QString>
#include <QTest>
#include <QVariant>

#include <functional>

// One call operation of a wrapper as a table row: the operation (its answer as a QVariant, an
// invalid one for operations without a result), the host method with the type-name strings the
// wrapper passes, the arguments the stand-in host must receive, the wrapper's answer with the
// stand-in host, and its answer when the call cannot be made.
template <typename Wrapper>
struct TWrapperRow
{
    std::function<QVariant(Wrapper&)> call;
    QString signature;
    QVariantList arguments;
    QVariant answer;
    QVariant fallback;
};

// Values Qt cannot compare (functions) count as received when they arrive with their type.
inline bool sameArgument(const QVariant& aReceived, const QVariant& aExpected)
{
    if (!aExpected.metaType().isEqualityComparable())
        return aReceived.metaType() == aExpected.metaType();
    return aReceived == aExpected;
}

// Drives one row four ways: against the stand-in host object, which must record exactly this one
// call with the row's arguments; against a bare object of the same Qt class, whose "no such
// method" warning shows the type-name strings exactly as the wrapper wrote them; on a wrapper of
// null; and on a wrapper whose object has been destroyed since, which must answer as the last.
template <typename Wrapper, typename Object>
void verifyWrapperRow(const TWrapperRow<Wrapper>& aRow, Object* aHost, THostCallLog& aLog, Object* aBare)
{
    aLog.clear();
    Wrapper reaching(aHost);
    QCOMPARE(aRow.call(reaching), aRow.answer);
    QCOMPARE(aLog.calls.size(), 1);
    QCOMPARE(aLog.calls.first().method, aRow.signature.section(QLatin1Char('('), 0, 0));
    const QVariantList received = aLog.calls.first().arguments;
    QCOMPARE(received.size(), aRow.arguments.size());
    for (qsizetype i = 0; i < received.size(); ++i) {
        if (!sameArgument(received.at(i), aRow.arguments.at(i)))
            QFAIL(qPrintable(QStringLiteral("argument %1 differs: %2").arg(i).arg(QDebug::toString(received.at(i)))));
    }

    Wrapper missing(aBare);
    const QString warning = QStringLiteral("QMetaObject::invokeMethod: No such method %1::%2")
                                .arg(QString::fromLatin1(aBare->metaObject()->className()), aRow.signature);
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(warning) + "(\n|$)"));
    QCOMPARE(aRow.call(missing), aRow.fallback);

    Wrapper none(nullptr);
    QCOMPARE(aRow.call(none), aRow.fallback);

    auto* destroyed = new Object;
    Wrapper gone(destroyed);
    delete destroyed;
    QCOMPARE(aRow.call(gone), aRow.fallback);
}
