#include "hostapplication.h"
#include "hostmainwindow.h"
#include "hostpluginloader.h"
#include "hostscene.h"
#include "hosttestsupport.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPluginLoader>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

// A real multi-record file: 200 NCI records with empty titles and a dozen data items each.
const QString cNciFile = QStringLiteral("/usr/share/RDKit/Data/NCI/first_200.props.sdf");

// What the panel shows of the current molecule.
struct TShownMolecule
{
    QString title;
    int number = 0;
    QString countText;
    QString status;
    QList<QStringList> tags;

    bool operator==(const TShownMolecule& aOther) const
    {
        return title == aOther.title && number == aOther.number && countText == aOther.countText
               && status == aOther.status && tags == aOther.tags;
    }
};

TShownMolecule shownMolecule(const QWidget* aPanel)
{
    TShownMolecule shown;
    shown.title = aPanel->findChild<QLabel*>(QStringLiteral("Molvane.MoleculeTitle"))->text();
    shown.number = aPanel->findChild<QSpinBox*>(QStringLiteral("Molvane.PositionSpin"))->value();
    shown.countText = aPanel->findChild<QLabel*>(QStringLiteral("Molvane.MoleculeCountLabel"))->text();
    shown.status = aPanel->findChild<QLabel*>(QStringLiteral("Molvane.StatusLabel"))->text();
    const QAbstractItemModel* model = aPanel->findChild<QTableView*>(QStringLiteral("Molvane.TagsView"))->model();
    for (int row = 0; row < model->rowCount(); ++row)
        shown.tags.append({model->index(row, 0).data().toString(), model->index(row, 1).data().toString()});
    return shown;
}

// Found by QTest through argument-dependent lookup.
char* toString(const TShownMolecule& aShown)
{
    QStringList tags;
    for (const QStringList& tag : aShown.tags)
        tags << tag.join(QLatin1Char('='));
    return qstrdup(qPrintable(QStringLiteral("title \"%1\", number %2, \"%3\", status \"%4\", tags %5")
                                  .arg(aShown.title)
                                  .arg(aShown.number)
                                  .arg(aShown.countText, aShown.status, tags.join(QLatin1String("; ")))));
}

QToolButton* navigationButton(const QWidget* aPanel, const QString& aAccessibleName)
{
    for (QToolButton* button : aPanel->findChildren<QToolButton*>()) {
        if (button->accessibleName() == aAccessibleName)
            return button;
    }
    return nullptr;
}

} // namespace

// The whole road through the host's own loading code: a fresh work folder and settings, a real
// SDF file dropped on the panel and indexed, browsing to its last molecule, placing it on the
// canvas, and a second start of host and plug-in that shows the same molecule again.
class TestEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void addBrowsePlaceAndStartAgain();

private:
    // Builds a host and loads the plug-in module into it, as the host application's main does;
    // returns the panel.
    QWidget* startHost();

    QPluginLoader loader{QStringLiteral(MOLVANE_MODULE_PATH)};
    std::unique_ptr<TOzHost> host;
    QPointer<QObject> plugin;
};

void TestEndToEnd::initTestCase()
{
    if (!QFileInfo::exists(cNciFile))
        QSKIP("Debian's rdkit-data is not installed (no NCI sample SDF file)");
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("libmolvane-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_endtoend"));
    QLocale::setDefault(QLocale::c());
    QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
    QSettings().clear();
}

void TestEndToEnd::cleanupTestCase()
{
    host.reset();
    delete plugin;
}

QWidget* TestEndToEnd::startHost()
{
    host = std::make_unique<TOzHost>(*qApp);
    QString error;
    if (!loadHostPlugin(loader, &error)) {
        qWarning("loading the plug-in failed: %s", qPrintable(error));
        return nullptr;
    }
    plugin = loader.instance();
    host->mainWindow->resize(1200, 800);
    host->mainWindow->show();
    if (!QTest::qWaitForWindowExposed(host->mainWindow.get()))
        return nullptr;
    return host->mainWindow->findChild<QWidget*>(QStringLiteral("Molvane"));
}

void TestEndToEnd::addBrowsePlaceAndStartAgain()
{
    QWidget* panel = startHost();
    QVERIFY(panel);
    auto* status = panel->findChild<QLabel*>(QStringLiteral("Molvane.StatusLabel"));
    QCOMPARE(status->text(), QStringLiteral("Drop one or more SDF files here."));

    QVERIFY(dropFile(panel, cNciFile));
    QTRY_COMPARE_WITH_TIMEOUT(status->text(), QStringLiteral("Indexed first_200.props.sdf: 200 molecules"), 120000);
    QCOMPARE(panel->findChild<QLabel*>(QStringLiteral("Molvane.SourcesSummary"))->text(),
             QStringLiteral("1 of 1 SDF files - 200 molecules"));
    QCOMPARE(shownMolecule(panel).number, 1);
    // The index lies in the work folder that the host's utilities object gives for the plug-in.
    QVERIFY(QFileInfo::exists(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                              + QStringLiteral("/plugins/molvane/molvane.sqlite")));

    QToolButton* lastButton = navigationButton(panel, QStringLiteral("Last molecule"));
    QVERIFY(lastButton);
    QTest::mouseClick(lastButton, Qt::LeftButton);
    const TShownMolecule last = shownMolecule(panel);
    QCOMPARE(last.number, 200);
    QCOMPARE(last.countText, QStringLiteral("of 200"));
    QCOMPARE(last.status, QStringLiteral("first_200.props.sdf - molecule 200"));
    QVERIFY(last.tags.contains(QStringList{QStringLiteral("ISM"), QStringLiteral("CC(=O)Nc1cc(C)cc(C)c1")}));

    TWarningCloser closer;
    QTest::mouseClick(panel->findChild<QPushButton*>(QStringLiteral("Molvane.PlaceButton")), Qt::LeftButton);
    QCOMPARE(closer.warnings.size(), 0);
    const QList<WBaseGraphicsItem*> items = moleculeItems(host->mainWindow->scene);
    QCOMPARE(items.size(), 1);
    const QByteArray placed = items.first()->molecule.value(QStringLiteral("SdfData")).toByteArray();
    QVERIFY(placed.contains("CC(=O)Nc1cc(C)cc(C)c1"));
    QVERIFY(placed.endsWith("$$$$\n"));
    QCOMPARE(items.first()->molecule.value(QStringLiteral("AtomCount")).toInt(), 12);

    // Start again: the panel keeps its position at every display, so nothing is saved at close.
    const QPointer<QObject> firstPlugin = plugin;
    host.reset();
    delete plugin;
    QVERIFY(firstPlugin.isNull());

    panel = startHost();
    QVERIFY(panel);
    QVERIFY(plugin);
    QTRY_COMPARE(shownMolecule(panel), last);
    QCOMPARE(panel->findChild<QLabel*>(QStringLiteral("Molvane.SourcesSummary"))->text(),
             QStringLiteral("1 of 1 SDF files - 200 molecules"));
}

QTEST_MAIN(TestEndToEnd)

#include "tst_endtoend.moc"
