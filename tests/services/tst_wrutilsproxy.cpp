/*
 * Table-driven check of WrUtilsProxy plus two targeted tests. operations_data builds one
 * TWrapperRow per operation, and operations passes each row to verifyWrapperRow with
 * THostUtilsProxy, its call log and a bare QObject; several rows pass the addresses of this test's
 * members and compare pointers. unitsKeepTheLowByte drives the units operations against TUnitsHost
 * to show which results are narrowed to a signed byte.
 * cursorNeedsTheStringOverloadOfTheColourMethod uses TColourOnlyHost to show that the cursor
 * operation calls the colour method through a QString overload. initTestCase must run first,
 * because the workPath row's expected path depends on the names it sets.
 */
#include "wrappertable.h"
#include "hostservices.h"
#include "wrfilefilters.h"
#include "wrutilsproxy.h"

#include <GraphMol/RWMol.h>

#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <type_traits>

using Row = TWrapperRow<WrUtilsProxy>;
Q_DECLARE_METATYPE(Row)

// A host whose units methods all answer one settable value.
class TUnitsHost : public QObject
{
    Q_OBJECT

public:
    // Each method takes the int the wrapper sends and returns answer as a full int, so any
    // narrowing the test sees comes from the wrapper's return types.
    Q_INVOKABLE int Utils_Units__getUnitFromType(int) { return answer; }
    Q_INVOKABLE int Utils_Units__prefDecimalPlaces(int) { return answer; }
    Q_INVOKABLE int Utils_Units__ptsUnits(int) { return answer; }
    Q_INVOKABLE int Utils_Units__unitsType(int) { return answer; }

    // Set by each unitsKeepTheLowByte row before the wrapper is built; starts at 0.
    int answer = 0;
};

// A host with the colour method alone, and a cursor method under the cursor operation's own name.
class TColourOnlyHost : public QObject
{
    Q_OBJECT

public:
    // Records its call and returns the colour unchanged; the cursor test asserts the log stays
    // empty, so this QColor overload must never be chosen.
    Q_INVOKABLE QColor Utils_Gui__adjustColorForTheme(const QColor& aColor)
    {
        callLog.record(__func__, {QVariant::fromValue(aColor)});
        return aColor;
    }
    // Matches the cursor operation's own name, yet the wrapper must not call it: its non-null 8 by
    // 8 pixmap and its log entry would both fail the cursor test.
    Q_INVOKABLE QPixmap Utils_Gui__adjustCursorForTheme(const QString& aCursorName)
    {
        callLog.record(__func__, {aCursorName});
        return QPixmap(8, 8);
    }

    // Shared by both methods, so a call to either one shows up.
    THostCallLog callLog;
};

class TestWrUtilsProxy : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void operations_data();
    void operations();
    void unitsKeepTheLowByte_data();
    void unitsKeepTheLowByte();
    void cursorNeedsTheStringOverloadOfTheColourMethod();

private:
    THostUtilsProxy host;
    // These members are passed by address in several rows and expected back or recorded. They live
    // as long as the test object, so each address is the same when operations_data builds a row
    // and when operations runs it.
    RDKit::RWMol molecule;
    QFile file;
    QString errorText;
    QMap<int, QString> propertyErrors;
};

void TestWrUtilsProxy::initTestCase()
{
    // Test mode points QStandardPaths at a test-only location, and the organisation and
    // application names form AppDataLocation. QtTest runs initTestCase before operations_data,
    // which reads that location for the workPath row.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("MolvaneTests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_wrutilsproxy"));
}

void TestWrUtilsProxy::operations_data()
{
    QTest::addColumn<Row>("row");
    const QVariantMap moleculeMap{{QStringLiteral("atoms"), 3}};
    // Pointers wrapped once, so the rows can expect exactly these addresses among the host's
    // recorded arguments.
    const QVariant filePointer = QVariant::fromValue(&file);
    const QVariant errorPointer = QVariant::fromValue(&errorText);

    // The units operations take enums, but the host receives plain ints, so the signatures say
    // int; the narrow results are cast to int before wrapping.
    QTest::addRow("Utils_Units__getUnitFromType")
        << Row{[](WrUtilsProxy& w) { return QVariant(int(w.Utils_Units__getUnitFromType(NMRDimType(2)))); },
               "Utils_Units__getUnitFromType(int)", {2}, 3, 0};
    QTest::addRow("Utils_Units__prefDecimalPlaces")
        << Row{[](WrUtilsProxy& w) { return QVariant(w.Utils_Units__prefDecimalPlaces(Units(7))); },
               "Utils_Units__prefDecimalPlaces(int)", {7}, 4, 0};
    QTest::addRow("Utils_Units__ptsUnits")
        << Row{[](WrUtilsProxy& w) { return QVariant(int(w.Utils_Units__ptsUnits(Units(8)))); },
               "Utils_Units__ptsUnits(int)", {8}, 5, 0};
    QTest::addRow("Utils_Units__unitsType")
        << Row{[](WrUtilsProxy& w) { return QVariant(int(w.Utils_Units__unitsType(Units(9)))); },
               "Utils_Units__unitsType(int)", {9}, 6, 0};
    QTest::addRow("Utils_Units__toString")
        << Row{[](WrUtilsProxy& w) { return QVariant(w.Utils_Units__toString(Units(7), true, false)); },
               "Utils_Units__toString(int,bool,bool)", {7, true, false}, QStringLiteral("ppm"), QString()};
    // The expected answer is the test-mode AppDataLocation followed by "/plugins/molvane", so it
    // follows the names set in initTestCase.
    QTest::addRow("Utils_Main_workPath")
        << Row{[](WrUtilsProxy& w) { return QVariant(w.Utils_Main_workPath(QStringLiteral("molvane"))); },
               "Utils_Main_workPath(QString)", {QStringLiteral("molvane")},
               QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/plugins/molvane"),
               QString()};
    // Lambdas that need a member capture this and pass its address, which must equal the address
    // wrapped in filePointer for the recorded argument to match.
    QTest::addRow("Utils_Json_fromFile")
        << Row{[this](WrUtilsProxy& w) { return w.Utils_Json_fromFile(&file); }, "Utils_Json_fromFile(QFile*)",
               {filePointer}, QVariantMap{{QStringLiteral("from"), QStringLiteral("file")}}, QVariant()};
    QTest::addRow("Utils_Json_fromJson")
        << Row{[this](WrUtilsProxy& w) { return w.Utils_Json_fromJson("{}", &errorText); },
               "Utils_Json_fromJson(const QByteArray&,QString*)", {QByteArray("{}"), errorPointer},
               QVariantMap{{QStringLiteral("from"), QStringLiteral("json")}}, QVariant()};
    // The integer 5 is passed as the const QVariant& payload and must arrive as the int 5.
    QTest::addRow("Utils_Json_toFile")
        << Row{[this](WrUtilsProxy& w) { return QVariant(w.Utils_Json_toFile(&file, 5)); },
               "Utils_Json_toFile(QFile*,const QVariant&)", {filePointer, 5}, true, false};
    QTest::addRow("Utils_File__hash")
        << Row{[](WrUtilsProxy& w) { return QVariant(w.Utils_File__hash(QStringLiteral("/data/a.jdx"), 2)); },
               "Utils_File__hash(QString,int)", {QStringLiteral("/data/a.jdx"), 2}, QByteArray("hash"), QByteArray()};
    // moleculeMap is captured by value because the lambda is called after this function returns;
    // the error pointer is this test's errorText.
    QTest::addRow("Utils_Zip__createZipFile")
        << Row{[this, moleculeMap](WrUtilsProxy& w) {
                   return QVariant(w.Utils_Zip__createZipFile(QStringLiteral("/data/a.zip"), moleculeMap, &errorText));
               },
               "Utils_Zip__createZipFile(QString,QVariantMap,QString*)",
               {QStringLiteral("/data/a.zip"), moleculeMap, errorPointer}, true, false};
    // The progress operations have no result: these rows check only that each call reaches the
    // host with its argument, or with none.
    QTest::addRow("Utils_Main_progressStart")
        << Row{[](WrUtilsProxy& w) { w.Utils_Main_progressStart(true); return QVariant(); },
               "Utils_Main_progressStart(bool)", {true}, QVariant(), QVariant()};
    QTest::addRow("Utils_Main_progressFinishStage")
        << Row{[](WrUtilsProxy& w) { w.Utils_Main_progressFinishStage(); return QVariant(); },
               "Utils_Main_progressFinishStage()", {}, QVariant(), QVariant()};
    QTest::addRow("Utils_Main_progressSetSteps")
        << Row{[](WrUtilsProxy& w) { w.Utils_Main_progressSetSteps(10); return QVariant(); },
               "Utils_Main_progressSetSteps(int)", {10}, QVariant(), QVariant()};
    QTest::addRow("Utils_Main_progressIncrement")
        << Row{[](WrUtilsProxy& w) { w.Utils_Main_progressIncrement(); return QVariant(); },
               "Utils_Main_progressIncrement()", {}, QVariant(), QVariant()};
    QTest::addRow("Utils_Main_progressWasCancelled")
        << Row{[](WrUtilsProxy& w) { return QVariant(w.Utils_Main_progressWasCancelled()); },
               "Utils_Main_progressWasCancelled()", {}, true, false};
    QTest::addRow("Utils_Basic_expTypeName")
        << Row{[](WrUtilsProxy& w) { return QVariant(w.Utils_Basic_expTypeName(TNMRExpMainType(1))); },
               "Utils_Basic_expTypeName(int)", {1}, QStringLiteral("1D"), QString()};
    QTest::addRow("Utils_Basic_peakTypeName")
        << Row{[](WrUtilsProxy& w) { return QVariant(w.Utils_Basic_peakTypeName(PeakType(2))); },
               "Utils_Basic_peakTypeName(int)", {2}, QStringLiteral("Peak"), QString()};
    QTest::addRow("Utils_Basic_scopeName")
        << Row{[](WrUtilsProxy& w) { return QVariant(w.Utils_Basic_scopeName(TNMRScope(3))); },
               "Utils_Basic_scopeName(int)", {3}, QStringLiteral("Spectrum"), QString()};
    QTest::addRow("Utils_Basic_scopeNameShort")
        << Row{[](WrUtilsProxy& w) { return QVariant(w.Utils_Basic_scopeNameShort(TNMRScope(3))); },
               "Utils_Basic_scopeNameShort(int)", {3}, QStringLiteral("Spec"), QString()};
    QTest::addRow("TNMRPeaks_peakClassificationName")
        << Row{[](WrUtilsProxy& w) { return QVariant(w.TNMRPeaks_peakClassificationName(SignalClassification(4))); },
               "TNMRPeaks_peakClassificationName(int)", {4}, QStringLiteral("Compound"), QString()};
    // The answer is the address of the host's own fileFilters object, so the wrapper must hand
    // back that same object; the fallback is a null WrFileFilters pointer.
    QTest::addRow("Utils_Main_fileFilters")
        << Row{[](WrUtilsProxy& w) { return QVariant::fromValue(w.Utils_Main_fileFilters()); },
               "Utils_Main_fileFilters()", {}, QVariant::fromValue(&host.fileFilters),
               QVariant::fromValue<WrFileFilters*>(nullptr)};
    // The expected colour differs from the red one sent, so a wrapper that returned its input
    // instead of the host's answer would not pass.
    QTest::addRow("Utils_Gui__adjustColorForTheme")
        << Row{[](WrUtilsProxy& w) { return QVariant::fromValue(w.Utils_Gui__adjustColorForTheme(Qt::red)); },
               "Utils_Gui__adjustColorForTheme(QColor)", {QVariant::fromValue(QColor(Qt::red))},
               QVariant::fromValue(QColor(0x12, 0x34, 0x56)), QVariant::fromValue(QColor())};
    // The cursor is asked of the colour method, under a string and a pixmap.
    QTest::addRow("Utils_Gui__adjustCursorForTheme")
        << Row{[](WrUtilsProxy& w) { return QVariant(w.Utils_Gui__adjustCursorForTheme(QStringLiteral("cross")).size()); },
               "Utils_Gui__adjustColorForTheme(QString)", {QStringLiteral("cross")}, QSize(24, 24), QSize(0, 0)};
    QTest::addRow("Utils__App__isRunning")
        << Row{[](WrUtilsProxy& w) { return QVariant(w.Utils__App__isRunning(QStringLiteral("Ozmira"))); },
               "Utils__App__isRunning(QString)", {QStringLiteral("Ozmira")}, true, false};
    // The standardised molecule must come back as the same pointer that went in, with a null
    // pointer as the fallback.
    QTest::addRow("Utils_RDKit__standardizeMol")
        << Row{[this](WrUtilsProxy& w) { return QVariant::fromValue(w.Utils_RDKit__standardizeMol(&molecule)); },
               "Utils_RDKit__standardizeMol(RDKit::RWMol*)", {QVariant::fromValue<RDKit::RWMol*>(&molecule)},
               QVariant::fromValue<RDKit::RWMol*>(&molecule), QVariant::fromValue<RDKit::RWMol*>(nullptr)};
    // The expected pointer is owned by the host's convertedMolecule, so the wrapper must return
    // the host's molecule itself.
    QTest::addRow("Utils_RDKit_FromOzmira__convert")
        << Row{[moleculeMap](WrUtilsProxy& w) {
                   return QVariant::fromValue(w.Utils_RDKit_FromOzmira__convert(moleculeMap, 1));
               },
               "Utils_RDKit_FromOzmira__convert(QVariantMap,const int)", {moleculeMap, 1},
               QVariant::fromValue(host.convertedMolecule.get()), QVariant::fromValue<RDKit::RWMol*>(nullptr)};
    // The molecule goes in as a const pointer, and the recorded argument must carry that same
    // pointer type for QVariant equality to hold.
    QTest::addRow("Utils_RDKit_ToOzmira__convert")
        << Row{[this](WrUtilsProxy& w) { return QVariant(w.Utils_RDKit_ToOzmira__convert(&molecule)); },
               "Utils_RDKit_ToOzmira__convert(const RDKit::RWMol*)",
               {QVariant::fromValue<const RDKit::RWMol*>(&molecule)},
               QVariantMap{{QStringLiteral("from"), QStringLiteral("molecule")}}, QVariantMap()};
    QTest::addRow("Utils_RDKit_ChemicalText_ToOzmiraMolMap")
        << Row{[](WrUtilsProxy& w) { return QVariant(w.Utils_RDKit_ChemicalText_ToOzmiraMolMap(QStringLiteral("CCO"))); },
               "Utils_RDKit_ChemicalText_ToOzmiraMolMap(QString)", {QStringLiteral("CCO")},
               QVariantMap{{QStringLiteral("from"), QStringLiteral("text")}}, QVariantMap()};
    // Written with no type names: Qt's own names for the values' types travel instead.
    const QVariantList properties{1, QStringLiteral("MolWt")};
    // The molecule is sent as a const ROMol pointer and the error map by address; the answer is
    // compared as a QMap<int, QVariant>.
    QTest::addRow("Utils_RDKit__calculateMolProperties")
        << Row{[this, properties](WrUtilsProxy& w) {
                   return QVariant::fromValue(w.Utils_RDKit__calculateMolProperties(&molecule, properties, &propertyErrors));
               },
               "Utils_RDKit__calculateMolProperties(const RDKit::ROMol*,QVariantList,QMap<int,QString>*)",
               {QVariant::fromValue<const RDKit::ROMol*>(&molecule), properties, QVariant::fromValue(&propertyErrors)},
               QVariant::fromValue(QMap<int, QVariant>{{1, QStringLiteral("property")}}),
               QVariant::fromValue(QMap<int, QVariant>())};
    QTest::addRow("Utils_String_EOrFNumber")
        << Row{[](WrUtilsProxy& w) { return QVariant(w.Utils_String_EOrFNumber(1500.0, 2)); },
               "Utils_String_EOrFNumber(double,int)", {1500.0, 2}, QStringLiteral("1.5e+03"), QString()};
    QTest::addRow("Utils_String__naturalLessThan")
        << Row{[](WrUtilsProxy& w) {
                   return QVariant(w.Utils_String__naturalLessThan(QStringLiteral("a2"), QStringLiteral("a10")));
               },
               "Utils_String__naturalLessThan(QString,QString)", {QStringLiteral("a2"), QStringLiteral("a10")}, true,
               false};
}

void TestWrUtilsProxy::operations()
{
    QFETCH(Row, row);
    // A plain QObject stands for an object that lacks every host method, so each row's expected
    // warning reads "No such method QObject::" followed by the row's signature.
    QObject bare;
    verifyWrapperRow<WrUtilsProxy, QObject>(row, &host, host.callLog, &bare);
}

// Each pair is the int the host answers and what a signed 8-bit result keeps. For example, 300 is
// 0x12C, whose low byte 0x2C is 44; 200 wraps to 200 - 256 = -56; -300 keeps its low byte 0xD4,
// which is -44.
void TestWrUtilsProxy::unitsKeepTheLowByte_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("lowByte");
    QTest::addRow("300") << 300 << 44;
    QTest::addRow("200") << 200 << -56;
    QTest::addRow("128") << 128 << -128;
    QTest::addRow("127") << 127 << 127;
    QTest::addRow("-1") << -1 << -1;
    QTest::addRow("-300") << -300 << -44;
}

void TestWrUtilsProxy::unitsKeepTheLowByte()
{
    // Fails to compile unless getUnitFromType returns qint8, the type whose wrap-around the data
    // rows expect.
    static_assert(std::is_same_v<decltype(WrUtilsProxy().Utils_Units__getUnitFromType(NMRDimType())), qint8>);
    QFETCH(int, answer);
    QFETCH(int, lowByte);
    TUnitsHost unitsHost;
    unitsHost.answer = answer;
    // The wrapper is built on this host alone, so each call below returns answer as narrowed by
    // that operation's return type.
    WrUtilsProxy utils(&unitsHost);

    QCOMPARE(int(utils.Utils_Units__getUnitFromType(NMRDimType(1))), lowByte);
    QCOMPARE(int(utils.Utils_Units__ptsUnits(Units(1))), lowByte);
    QCOMPARE(int(utils.Utils_Units__unitsType(Units(1))), lowByte);
    // prefDecimalPlaces is compared with the full answer, so it must not be narrowed: 300 stays
    // 300.
    QCOMPARE(utils.Utils_Units__prefDecimalPlaces(Units(1)), answer);
}

// The wrapper invokes Utils_Gui__adjustColorForTheme(QString) for the cursor, and a host that
// offers only the QColor overload makes that invocation fail.
void TestWrUtilsProxy::cursorNeedsTheStringOverloadOfTheColourMethod()
{
    TColourOnlyHost colourHost;
    WrUtilsProxy utils(&colourHost);
    // QTest fails the test if this warning is not emitted, so the expected failed lookup is itself
    // checked.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("No such method .*Utils_Gui__adjustColorForTheme\\(QString\\)")));

    // The failed invocation leaves a null pixmap, unlike the 8 by 8 one the cursor-named method
    // would return.
    QVERIFY(utils.Utils_Gui__adjustCursorForTheme(QStringLiteral("cross")).isNull());
    QVERIFY(colourHost.callLog.calls.isEmpty());
}

// QTEST_MAIN rather than the GUI-less variant, because this test builds QColor and QPixmap values.
QTEST_MAIN(TestWrUtilsProxy)
#include "tst_wrutilsproxy.moc"
