/*
 * Checks with a single row that WrNMRSolventData forwards solventAliases to THostNMRSolventData
 * with the solvent name, returns the host's alias list, and returns an empty QStringList when the
 * method is missing, the object is null or the object has been destroyed.
 */
#include "wrappertable.h"
#include "hostservices.h"
#include "wrnmrsolventdata.h"

#include <QTest>

using Row = TWrapperRow<WrNMRSolventData>;
Q_DECLARE_METATYPE(Row)

class TestWrNMRSolventData : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void operations_data();
    void operations();

private:
    THostNMRSolventData host;
};

void TestWrNMRSolventData::operations_data()
{
    QTest::addColumn<Row>("row");
    QTest::addRow("solventAliases")
        << Row{[](WrNMRSolventData& w) { return QVariant(w.solventAliases(QStringLiteral("CDCl3"))); },
               "solventAliases(QString)", {QStringLiteral("CDCl3")},
               QStringList{QStringLiteral("CDCl3"), QStringLiteral("chloroform-d")}, QStringList()};
}

void TestWrNMRSolventData::operations()
{
    QFETCH(Row, row);
    QObject bare;
    verifyWrapperRow<WrNMRSolventData, QObject>(row, &host, host.callLog, &bare);
}

QTEST_GUILESS_MAIN(TestWrNMRSolventData)
#include "tst_wrnmrsolventdata.moc"
