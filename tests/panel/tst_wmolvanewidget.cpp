/*
 * Tests the panel as a user and its host see it: each test indexes SDF fixtures synchronously
 * through TSDFIndex in a fresh temporary folder, writes the settings keys an earlier run would
 * leave, then builds the panel inside a QMainWindow through Panel and checks its labels, spin box,
 * navigation buttons, tags table, molecule view and the settings it saves. QSettings is the shared
 * state: init clears it, tests write search text and position keys before the panel is built, and
 * savedMolecule reads the position keys back as one comparable text. PoolGate occupies the global
 * thread pool so that an indexing job the panel starts stays queued until released, which lets
 * restoreWaitsForIndexingJobs check the panel both during and after the job. RestoreCase and
 * PanelAction serve as row types of data-driven tests.
 */
#include "wmolvanewidget.h"

#include "testsupport.h"
#include "tsdfindex.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMainWindow>
#include <QPushButton>
#include <QSemaphore>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <limits>
#include <memory>

using namespace TestSupport;

namespace {

// All position and search keys live in the "Molvane" group, so removing that group, as several
// tests do before an action, clears every one of them and lets savedMolecule show whether the
// action saved again.
const QString cCurrentPositionKey = QStringLiteral("Molvane/CurrentPosition");
const QString cCurrentSourceIdKey = QStringLiteral("Molvane/CurrentSourceId");
const QString cCurrentSourceFilePathKey = QStringLiteral("Molvane/CurrentSourceFilePath");
const QString cCurrentMoleculeNumberKey = QStringLiteral("Molvane/CurrentMoleculeNumber");
const QString cSearchTextKey = QStringLiteral("Molvane/SearchText");

// Three distinct empty-set messages; emptySetMessages_data shows which case leads to which.
const QString cNoSources = QStringLiteral("Drop one or more SDF files here.");
const QString cNoMatches = QStringLiteral("No molecules match the search.");
const QString cNothingToDisplay = QStringLiteral("No molecules to display.");

// Milliseconds allowed for an indexing job started by the panel to report completion.
constexpr int cJobTimeout = 20000;

QList<QByteArray> records(const QStringList& aTitles)
{
    // One default record per title, in order; joined, they form the bytes of one file.
    QList<QByteArray> result;
    for (const QString& title : aTitles)
        result.append(sdfRecord(title));
    return result;
}

QString positionKeys(qint64 aPosition, qint64 aSourceId, const QString& aFilePath, qint64 aNumber)
{
    // Expected and saved positions go through the same format, so a failed QCOMPARE shows both
    // readably; (0, 1, "/x/a.sdf", 2) gives "position 0, source 1, /x/a.sdf, molecule 2".
    return QStringLiteral("position %1, source %2, %3, molecule %4")
        .arg(aPosition)
        .arg(aSourceId)
        .arg(aFilePath)
        .arg(aNumber);
}

// The four position keys as one readable text, "none" when no position is saved.
QString savedMolecule()
{
    const QSettings settings;
    // Only the position key decides "none"; any other key that is missing reads as 0 or an empty
    // path.
    if (!settings.contains(cCurrentPositionKey))
        return QStringLiteral("none");
    return positionKeys(settings.value(cCurrentPositionKey).toLongLong(),
                        settings.value(cCurrentSourceIdKey).toLongLong(),
                        settings.value(cCurrentSourceFilePathKey).toString(),
                        settings.value(cCurrentMoleculeNumberKey).toLongLong());
}

// The panel docked in a main window as the host has it, with its widgets found the way the host
// and the user find them: by object name, and the navigation buttons by accessible name.
struct Panel
{
    // Members are initialised in declaration order, so window must stay declared before widget,
    // and widget before the button lookups that search its children.
    explicit Panel(const QString& aCacheDirectory)
        : widget(new WMolvaneWidget(aCacheDirectory, &window))
        , summary(find<QLabel>("Molvane.SourcesSummary"))
        , search(find<QLineEdit>("Molvane.SearchEdit"))
        , title(find<QLabel>("Molvane.MoleculeTitle"))
        , view(dynamic_cast<WSDFMoleculeView*>(find<QWidget>("Molvane.MoleculeView")))
        , tags(find<QTableView>("Molvane.TagsView"))
        , place(find<QPushButton>("Molvane.PlaceButton"))
        , spin(find<QSpinBox>("Molvane.PositionSpin"))
        , count(find<QLabel>("Molvane.MoleculeCountLabel"))
        , status(find<QLabel>("Molvane.StatusLabel"))
        , first(navigationButton("First molecule"))
        , previous(navigationButton("Previous molecule"))
        , next(navigationButton("Next molecule"))
        , last(navigationButton("Last molecule"))
    {
        // The lookups above already work before this line because the panel is created with window
        // as its parent.
        window.setCentralWidget(widget);
    }

    template <class T>
    T* find(const char* aName) const
    {
        // The recursive findChild reaches widgets at any depth below the window; a missing one is
        // recorded as a test failure naming it, and null is returned.
        T* child = window.findChild<T*>(QLatin1String(aName));
        if (!child)
            QTest::qFail(qPrintable(QStringLiteral("no widget named ") + aName), __FILE__, __LINE__);
        return child;
    }

    QToolButton* navigationButton(const QString& aAccessibleName) const
    {
        // The navigation buttons carry no object name, as objectNamesFromTheMainWindow checks, so
        // they are told apart by accessible name.
        for (QToolButton* button : widget->findChildren<QToolButton*>()) {
            if (button->accessibleName() == aAccessibleName)
                return button;
        }
        QTest::qFail(qPrintable("no button " + aAccessibleName), __FILE__, __LINE__);
        return nullptr;
    }

    // Enabled states of first, previous, next and last, e.g. "--++".
    QString navigationState() const
    {
        QString state;
        for (const QToolButton* button : {first, previous, next, last})
            state += button->isEnabled() ? QLatin1Char('+') : QLatin1Char('-');
        return state;
    }

    // Owns the panel through Qt's parent chain; the pointers below refer into it and live as long
    // as this object.
    QMainWindow window;
    WMolvaneWidget* widget;
    QLabel* summary;
    QLineEdit* search;
    QLabel* title;
    WSDFMoleculeView* view;
    QTableView* tags;
    QPushButton* place;
    QSpinBox* spin;
    QLabel* count;
    QLabel* status;
    QToolButton* first;
    QToolButton* previous;
    QToolButton* next;
    QToolButton* last;
};

// Holds the only thread left to the global pool, so that an indexing job that the panel starts
// meanwhile waits in the pool's queue, and so counts as running, until release().
class PoolGate
{
public:
    // The task started here signals entered and then blocks on gate; waiting on entered ensures
    // the single thread is taken before the constructor returns, so any later task waits in the
    // queue.
    PoolGate()
        : previousMaximum(QThreadPool::globalInstance()->maxThreadCount())
    {
        QThreadPool::globalInstance()->setMaxThreadCount(1);
        QThreadPool::globalInstance()->start([this] {
            entered.release();
            gate.acquire();
        });
        entered.acquire();
    }
    ~PoolGate()
    {
        release();
        // Waits for every pooled task, the panel's jobs included, before restoring the thread
        // count, so nothing started under the gate runs on into the next test.
        QThreadPool::globalInstance()->waitForDone();
        QThreadPool::globalInstance()->setMaxThreadCount(previousMaximum);
    }
    void release()
    {
        // The check keeps the gate at no more than one permit when release() is called by the test
        // and again by the destructor; the blocked task takes that permit.
        if (gate.available() == 0)
            gate.release();
    }

private:
    // The pool's thread count before the gate, put back by the destructor.
    const int previousMaximum;
    QSemaphore entered;
    QSemaphore gate;
};

// A molecule saved by an earlier run, and what the panel must show for it at start-up.
struct RestoreCase
{
    const char* name;
    QString searchText;     // saved as "Molvane/SearchText" when not empty
    bool hasPosition;       // whether "Molvane/CurrentPosition" exists at all
    // Zero-based position in the shown set; values out of range exercise clamping.
    qint64 position;
    QString sourceIdOf;     // "a", "b", or empty for an id that no source has
    QString filePathOf;     // likewise, empty for a path that no source has
    // The molecule's 1-based number within its file.
    qint64 moleculeNumber;
    bool readdA;            // a.sdf removed and registered again after saving: a new id
    QString expectedTitle;
    // Zero-based; the spin box shows it plus one.
    qint64 expectedPosition;
};

// Something the user does while an indexing job runs at start-up.
using PanelAction = std::function<void(Panel&)>;

} // namespace

// These declarations let QTest data columns and QFETCH carry the two types.
Q_DECLARE_METATYPE(RestoreCase)
Q_DECLARE_METATYPE(PanelAction)

class tst_WMolvaneWidget : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void startsWithoutSettings();
    void savedSearchAppliesFromTheStart();
    void objectNamesFromTheMainWindow_data();
    void objectNamesFromTheMainWindow();
    void initializeFailure_data();
    void initializeFailure();
    void emptyCacheDirectoryRegistersNothing();
    void searchAppliesWhenTypingPauses();
    void returnAppliesOnlyAChangedText();
    void navigationStepsAndSavesEachDisplay_data();
    void navigationStepsAndSavesEachDisplay();
    void navigationPastTheEndsIsSilent_data();
    void navigationPastTheEndsIsSilent();
    void moleculeNumberIsClamped_data();
    void moleculeNumberIsClamped();
    void typedNumberStaysInRange();
    void emptySetMessages_data();
    void emptySetMessages();
    void tagsTable();
    void unreadableMolecule_data();
    void unreadableMolecule();
    void restoresSavedMolecule_data();
    void restoresSavedMolecule();
    void restoreWaitsForIndexingJobs_data();
    void restoreWaitsForIndexingJobs();
    void placeCarriesRecordBytes_data();
    void placeCarriesRecordBytes();
    void numbersFollowDefaultLocale();
    void countBeyondIntRange();

private:
    QString cacheDirectory() const { return workDir->filePath("cache"); }
    QString filePath(const QString& aName) const { return workDir->filePath("files/" + aName); }
    TSDFAddSourceResult indexFile(const QString& aName, const QList<QByteArray>& aRecords) const;
    void verifyEmptyDisplay(const Panel& aPanel, const QString& aMessage) const;

    // Recreated by init for each test; cleanup restores the start directory before deleting it,
    // because emptyCacheDirectoryRegistersNothing makes a folder inside it current.
    std::unique_ptr<QTemporaryDir> workDir;
    QString startDirectory;
};

void tst_WMolvaneWidget::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("MolvaneTests"));
    // The process id keeps runs from other build folders out of this run's settings.
    QCoreApplication::setApplicationName(
        QStringLiteral("tst_wmolvanewidget-%1").arg(QCoreApplication::applicationPid()));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Saved so that cleanup can undo QDir::setCurrent.
    startDirectory = QDir::currentPath();
}

void tst_WMolvaneWidget::cleanupTestCase()
{
    // The settings file's name holds the process id, so each run removes its own file at the end.
    QFile::remove(QSettings().fileName());
}

void tst_WMolvaneWidget::init()
{
    QSettings().clear();
    workDir = std::make_unique<QTemporaryDir>();
    QVERIFY(workDir->isValid());
    // Each test starts with an initialized index in the cache folder, so the panel finds a usable
    // database even without sources.
    QVERIFY(TSDFIndex::initialize(cacheDirectory(), nullptr));
}

void tst_WMolvaneWidget::cleanup()
{
    QDir::setCurrent(startDirectory);
    workDir.reset();
}

// Writes the records as one file, registers it and indexes it synchronously, so that the panel
// finds it "ready" and unchanged and starts no job for it.
TSDFAddSourceResult tst_WMolvaneWidget::indexFile(const QString& aName, const QList<QByteArray>& aRecords) const
{
    const QString path = filePath(aName);
    if (!writeFile(path, aRecords.join()))
        QTest::qFail(qPrintable("cannot write the fixture " + path), __FILE__, __LINE__);
    // Registered and then indexed synchronously with a cancel flag that stays false; any error
    // fails the test through qFail.
    const TSDFAddSourceResult source = TSDFIndex::addSource(path, cacheDirectory(), true);
    const TSDFIndexResult result = TSDFIndex::indexSource(
        source.sourceId, path, cacheDirectory(), std::make_shared<std::atomic<bool>>(false), {});
    if (!source.errorMessage.isEmpty() || !result.errorMessage.isEmpty())
        QTest::qFail(qPrintable("cannot index " + path), __FILE__, __LINE__);
    return source;
}

void tst_WMolvaneWidget::verifyEmptyDisplay(const Panel& aPanel, const QString& aMessage) const
{
    // The state every empty set must show: the message in the view, no record bytes or drawing, no
    // title or tags, placing disabled, all four buttons off, the spin box disabled at 0 within
    // 0..0, and the count "of 0".
    QCOMPARE(aPanel.view->message, aMessage);
    QVERIFY(aPanel.view->sdfData.isEmpty());
    QVERIFY(aPanel.view->svg.isEmpty());
    QCOMPARE(aPanel.title->text(), QString());
    QCOMPARE(aPanel.tags->model()->rowCount(), 0);
    QVERIFY(!aPanel.place->isEnabled());
    QCOMPARE(aPanel.navigationState(), QStringLiteral("----"));
    QVERIFY(!aPanel.spin->isEnabled());
    QCOMPARE(aPanel.spin->minimum(), 0);
    QCOMPARE(aPanel.spin->maximum(), 0);
    QCOMPARE(aPanel.spin->value(), 0);
    QCOMPARE(aPanel.count->text(), QStringLiteral("of 0"));
}

void tst_WMolvaneWidget::startsWithoutSettings()
{
    const TSDFAddSourceResult a = indexFile("a.sdf", records({"alpha 1", "alpha 2", "alpha 3"}));
    // With no settings at all the panel shows the first molecule of the only source, at position
    // 0.
    Panel panel(cacheDirectory());

    QCOMPARE(panel.search->text(), QString());
    QCOMPARE(panel.summary->text(), QStringLiteral("1 of 1 SDF files - 3 molecules"));
    QCOMPARE(panel.title->text(), QStringLiteral("alpha 1"));
    // The title's tooltip is the source file's path as the index reports it.
    QCOMPARE(panel.title->toolTip(), a.filePath);
    QCOMPARE(panel.view->sdfData, sdfRecord("alpha 1"));
    QVERIFY(!panel.view->svg.isEmpty());
    QCOMPARE(panel.status->text(), QStringLiteral("a.sdf - molecule 1"));
    QCOMPARE(panel.count->text(), QStringLiteral("of 3"));
    QCOMPARE(panel.spin->minimum(), 1);
    QCOMPARE(panel.spin->maximum(), 3);
    QCOMPARE(panel.spin->value(), 1);
    QVERIFY(panel.spin->isEnabled());
    QCOMPARE(panel.navigationState(), QStringLiteral("--++"));
    QVERIFY(panel.place->isEnabled());
    // Nothing was pending, so the first display is saved at once; no search text was applied.
    QCOMPARE(savedMolecule(), positionKeys(0, a.sourceId, a.filePath, 1));
    QVERIFY(!QSettings().contains(cSearchTextKey));
}

void tst_WMolvaneWidget::savedSearchAppliesFromTheStart()
{
    const TSDFAddSourceResult a = indexFile("a.sdf", records({"alpha 1", "beta 1", "alpha 2", "beta 2"}));
    // The saved search "beta" matches molecules 2 and 4, so the panel opens on molecule 2 at
    // position 0 with a count of 2.
    QSettings().setValue(cSearchTextKey, "beta");
    Panel panel(cacheDirectory());

    QCOMPARE(panel.search->text(), QStringLiteral("beta"));
    QCOMPARE(panel.count->text(), QStringLiteral("of 2"));
    QCOMPARE(panel.title->text(), QStringLiteral("beta 1"));
    QCOMPARE(panel.status->text(), QStringLiteral("a.sdf - molecule 2"));
    QCOMPARE(savedMolecule(), positionKeys(0, a.sourceId, a.filePath, 2));
    // Showing the saved text in the field is no typing: no search is waiting to be applied.
    for (const QTimer* timer : panel.widget->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly))
        QVERIFY(!timer->isActive());
}

void tst_WMolvaneWidget::objectNamesFromTheMainWindow_data()
{
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<QString>("className");
    // Each object name must occur exactly once under the main window and belong to the panel or
    // one of its descendants; className() names the nearest class with its own meta-object, which
    // is why the molecule view is expected as QWidget while Panel reaches it through dynamic_cast.
    const QList<std::pair<const char*, const char*>> widgets = {
        {"Molvane", "WMolvaneWidget"},
        {"Molvane.SourcesSummary", "QLabel"},
        {"Molvane.ManageSourcesButton", "QToolButton"},
        {"Molvane.SearchEdit", "QLineEdit"},
        {"Molvane.MoleculeTitle", "QLabel"},
        {"Molvane.MoleculeView", "QWidget"},
        {"Molvane.TagsView", "QTableView"},
        {"Molvane.PlaceButton", "QPushButton"},
        {"Molvane.PositionSpin", "QSpinBox"},
        {"Molvane.MoleculeCountLabel", "QLabel"},
        {"Molvane.StatusLabel", "QLabel"},
    };
    for (const auto& [name, className] : widgets)
        QTest::addRow("%s", name) << QString::fromLatin1(name) << QString::fromLatin1(className);
}

void tst_WMolvaneWidget::objectNamesFromTheMainWindow()
{
    QFETCH(QString, objectName);
    QFETCH(QString, className);
    Panel panel(cacheDirectory());

    const QList<QWidget*> found = panel.window.findChildren<QWidget*>(objectName);
    QCOMPARE(found.size(), 1);
    QCOMPARE(QString::fromLatin1(found.first()->metaObject()->className()), className);
    QVERIFY(found.first() == panel.widget || panel.widget->isAncestorOf(found.first()));
    for (const QToolButton* button : {panel.first, panel.previous, panel.next, panel.last})
        QCOMPARE(button->objectName(), QString());
}

void tst_WMolvaneWidget::initializeFailure_data()
{
    // Prepares an unusable cache directory below the given folder; empty when that failed.
    QTest::addColumn<std::function<QString(const QString&)>>("prepare");

    QTest::addRow("cache path is a file") << std::function<QString(const QString&)>([](const QString& aDir) {
        const QString path = aDir + "/not-a-folder";
        return writeFile(path, "x") ? path : QString();
    });
    QTest::addRow("unsupported schema version") << std::function<QString(const QString&)>([](const QString& aDir) {
        const QString cache = aDir + "/cache";
        // init already created a database at workDir/cache, so this case stamps that database with
        // a schema version the index refuses.
        return sqlExec(TSDFIndex::databaseFilePath(cache), "PRAGMA user_version=2") ? cache : QString();
    });
}

void tst_WMolvaneWidget::initializeFailure()
{
    QFETCH(std::function<QString(const QString&)>, prepare);
    // prepare receives the work folder and returns the cache path handed to the panel.
    const QString cache = prepare(workDir->path());
    QVERIFY(!cache.isEmpty());
    Panel panel(cache);

    // The initialize text is replaced by the empty-set message at once: no job runs.
    QCOMPARE(panel.status->text(), cNothingToDisplay);
    QCOMPARE(panel.summary->text(), QStringLiteral("SDF index unavailable"));
    verifyEmptyDisplay(panel, cNothingToDisplay);
    QCOMPARE(savedMolecule(), QStringLiteral("none"));
}

// With no work folder, every operation after the failed initialize resolves the database against
// the current directory; the sources found there are browsed but not registered again.
void tst_WMolvaneWidget::emptyCacheDirectoryRegistersNothing()
{
    // The index lives in a folder that later becomes the current directory: a.sdf indexed with two
    // molecules, b.sdf only registered.
    const QString current = workDir->filePath("current");
    QVERIFY(QDir().mkpath(current));
    QVERIFY(TSDFIndex::initialize(current, nullptr));
    const QString aPath = filePath("a.sdf");
    QVERIFY(writeFile(aPath, records({"alpha 1", "alpha 2"}).join()));
    const TSDFAddSourceResult a = TSDFIndex::addSource(aPath, current, true);
    QVERIFY(TSDFIndex::indexSource(a.sourceId, aPath, current, std::make_shared<std::atomic<bool>>(false), {})
                .errorMessage.isEmpty());
    const QString bPath = filePath("b.sdf");
    QVERIFY(writeFile(bPath, records({"beta 1"}).join()));
    const TSDFAddSourceResult b = TSDFIndex::addSource(bPath, current, true);
    QVERIFY(b.needsIndexing);
    // As an earlier run leaves a source whose job never ran.
    QVERIFY(TSDFIndex::initialize(current, nullptr));
    // Made current only after the setup, so that the empty cache path given to the panel resolves
    // to this folder.
    QVERIFY(QDir::setCurrent(current));

    // QTest fails the test if this warning never appears, so it also confirms that the empty path
    // reaches QDir::mkpath.
    QTest::ignoreMessage(QtWarningMsg, "QDir::mkpath: Empty or null file name");
    // Braces are needed: with parentheses, Panel panel(QString()) would declare a function.
    const Panel panel{QString()};

    // b.sdf would have been queued and indexed had the sources been registered again.
    QCOMPARE(sqlValue(TSDFIndex::databaseFilePath(current), "SELECT status FROM sources WHERE id="
                                                                + QString::number(b.sourceId))
                 .toString(),
             QStringLiteral("pending"));
    // Both sources count as files, but only a.sdf's two molecules are indexed.
    QCOMPARE(panel.summary->text(), QStringLiteral("2 of 2 SDF files - 2 molecules"));
    QCOMPARE(panel.title->text(), QStringLiteral("alpha 1"));
    QCOMPARE(panel.status->text(), QStringLiteral("a.sdf - molecule 1"));
}

void tst_WMolvaneWidget::searchAppliesWhenTypingPauses()
{
    const TSDFAddSourceResult a =
        indexFile("a.sdf", records({"alpha 1", "beta 1", "alphabeta", "beta 2", "bravo"}));
    Panel panel(cacheDirectory());
    // Starts at the last molecule so that applying a search visibly returns to its first match.
    panel.last->click();
    QCOMPARE(panel.title->text(), QStringLiteral("bravo"));

    QTest::keyClicks(panel.search, "b");
    // A keystroke applies nothing by itself.
    QCOMPARE(panel.count->text(), QStringLiteral("of 5"));
    QCOMPARE(panel.title->text(), QStringLiteral("bravo"));
    QVERIFY(!QSettings().contains(cSearchTextKey));

    // A pause shorter than the delay, then more typing: the delay counts from the last change.
    QTest::qWait(120);
    // "bet" matches beta 1, alphabeta and beta 2, hence the count of 3.
    QTest::keyClicks(panel.search, "et");
    QElapsedTimer sinceLastKey;
    sinceLastKey.start();
    QTRY_COMPARE_WITH_TIMEOUT(panel.count->text(), QStringLiteral("of 3"), 10000);
    // The filter must not apply sooner than 200 ms after the last key.
    QVERIFY2(sinceLastKey.elapsed() >= 200, qPrintable(QString::number(sinceLastKey.elapsed())));
    QCOMPARE(QSettings().value(cSearchTextKey).toString(), QStringLiteral("bet"));
    // A new search starts at its first match.
    QCOMPARE(panel.title->text(), QStringLiteral("beta 1"));
    QCOMPARE(panel.spin->value(), 1);
    // beta 1 is molecule 2 of the file, saved at position 0 of the new set.
    QCOMPARE(savedMolecule(), positionKeys(0, a.sourceId, a.filePath, 2));
}

void tst_WMolvaneWidget::returnAppliesOnlyAChangedText()
{
    const TSDFAddSourceResult a = indexFile("a.sdf", records({"alpha 1", "beta 1", "alphabeta", "beta 2"}));
    Panel panel(cacheDirectory());

    QTest::keyClicks(panel.search, "beta");
    // "beta" matches beta 1, alphabeta and beta 2; Next then moves to the second match.
    QTRY_COMPARE_WITH_TIMEOUT(panel.count->text(), QStringLiteral("of 3"), 10000);
    panel.next->click();
    QCOMPARE(panel.title->text(), QStringLiteral("alphabeta"));

    // The text the timer applied is not applied again: no reset to the first match, no saving.
    QSettings().remove(cSearchTextKey);
    QTest::keyClick(panel.search, Qt::Key_Return);
    QCOMPARE(panel.title->text(), QStringLiteral("alphabeta"));
    QVERIFY(!QSettings().contains(cSearchTextKey));

    // A trailing blank makes another text, applied at once on Return.
    QTest::keyClick(panel.search, Qt::Key_Space);
    QTest::keyClick(panel.search, Qt::Key_Return);
    // "beta " with its trailing blank matches beta 1 and beta 2 but not alphabeta, which ends in
    // "beta".
    QCOMPARE(panel.count->text(), QStringLiteral("of 2"));
    QCOMPARE(panel.title->text(), QStringLiteral("beta 1"));
    QCOMPARE(QSettings().value(cSearchTextKey).toString(), QStringLiteral("beta "));
    QCOMPARE(savedMolecule(), positionKeys(0, a.sourceId, a.filePath, 2));

    // An empty text removes the filter and is saved as well.
    panel.search->selectAll();
    QTest::keyClick(panel.search, Qt::Key_Backspace);
    QTest::keyClick(panel.search, Qt::Key_Return);
    QCOMPARE(panel.count->text(), QStringLiteral("of 4"));
    QCOMPARE(panel.title->text(), QStringLiteral("alpha 1"));
    // An empty text is saved as a present key with an empty value, unlike the untouched case where
    // the key is absent.
    QVERIFY(QSettings().contains(cSearchTextKey));
    QCOMPARE(QSettings().value(cSearchTextKey).toString(), QString());
}

void tst_WMolvaneWidget::navigationStepsAndSavesEachDisplay_data()
{
    QTest::addColumn<QString>("searchText");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QList<qint64>>("numbers");

    // numbers are the molecules' 1-based numbers in the file, which the status line shows, while
    // positions count within the filtered set.
    QTest::addRow("all molecules") << QString() << QStringList{"alpha 1", "beta 1", "alpha 2", "beta 2"}
                                   << QList<qint64>{1, 2, 3, 4};
    // The upper-case "BETA" still matches the lower-case titles.
    QTest::addRow("search matches") << QStringLiteral("BETA") << QStringList{"beta 1", "beta 2"}
                                    << QList<qint64>{2, 4};
}

void tst_WMolvaneWidget::navigationStepsAndSavesEachDisplay()
{
    QFETCH(QString, searchText);
    QFETCH(QStringList, titles);
    QFETCH(QList<qint64>, numbers);
    const TSDFAddSourceResult a = indexFile("a.sdf", records({"alpha 1", "beta 1", "alpha 2", "beta 2"}));
    if (!searchText.isEmpty())
        QSettings().setValue(cSearchTextKey, searchText);
    Panel panel(cacheDirectory());
    // Zero-based index of the last molecule in the set.
    const qint64 last = titles.size() - 1;

    // For position 1 of the "search matches" row this expects the title "beta 2", spin value 2,
    // status "a.sdf - molecule 4", molecule 4 saved at position 1, and the buttons "++--".
    const auto verifyAt = [&](qint64 aPosition) {
        QCOMPARE(panel.title->text(), titles.at(aPosition));
        QCOMPARE(panel.spin->value(), aPosition + 1);
        QCOMPARE(panel.status->text(), QStringLiteral("a.sdf - molecule %1").arg(numbers.at(aPosition)));
        QCOMPARE(savedMolecule(), positionKeys(aPosition, a.sourceId, a.filePath, numbers.at(aPosition)));
        const QString backward = aPosition > 0 ? QStringLiteral("++") : QStringLiteral("--");
        const QString forward = aPosition < last ? QStringLiteral("++") : QStringLiteral("--");
        QCOMPARE(panel.navigationState(), backward + forward);
    };
    verifyAt(0);
    // Steps forward to the end, back to the start, then jumps with last and first, checking every
    // display on the way.
    for (qint64 position = 1; position <= last; ++position) {
        panel.next->click();
        verifyAt(position);
    }
    for (qint64 position = last - 1; position >= 0; --position) {
        panel.previous->click();
        verifyAt(position);
    }
    panel.last->click();
    verifyAt(last);
    panel.first->click();
    verifyAt(0);
}

void tst_WMolvaneWidget::navigationPastTheEndsIsSilent_data()
{
    QTest::addColumn<bool>("atLast");
    QTest::addColumn<QByteArray>("slot");

    // The slots are invoked directly because the buttons at these ends are disabled and a click
    // would not reach them.
    QTest::addRow("first on the first") << false << QByteArray("showFirstMolecule");
    QTest::addRow("previous on the first") << false << QByteArray("showPreviousMolecule");
    QTest::addRow("next on the last") << true << QByteArray("showNextMolecule");
    QTest::addRow("last on the last") << true << QByteArray("showLastMolecule");
}

void tst_WMolvaneWidget::navigationPastTheEndsIsSilent()
{
    QFETCH(bool, atLast);
    QFETCH(QByteArray, slot);
    indexFile("a.sdf", records({"alpha 1", "alpha 2", "alpha 3"}));
    Panel panel(cacheDirectory());
    if (atLast)
        panel.last->click();
    const QString title = panel.title->text();
    const QString state = panel.navigationState();
    QCOMPARE(state, atLast ? QStringLiteral("++--") : QStringLiteral("--++"));

    // A redisplay would write the position keys again.
    QSettings().remove(QStringLiteral("Molvane"));
    // invokeMethod returns false, failing the test, when no invokable method has that name.
    QVERIFY(QMetaObject::invokeMethod(panel.widget, slot.constData()));
    QCOMPARE(savedMolecule(), QStringLiteral("none"));
    QCOMPARE(panel.title->text(), title);
    QCOMPARE(panel.navigationState(), state);
}

void tst_WMolvaneWidget::moleculeNumberIsClamped_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("expectedNumber");

    // Numbers are 1-based over three molecules: anything above 3 lands on 3 and anything below 1
    // on 1, the int extremes included.
    QTest::addRow("within the set") << 3 << 3;
    QTest::addRow("beyond the count") << 99 << 3;
    QTest::addRow("largest int") << std::numeric_limits<int>::max() << 3;
    QTest::addRow("zero") << 0 << 1;
    QTest::addRow("smallest int") << std::numeric_limits<int>::min() << 1;
}

void tst_WMolvaneWidget::moleculeNumberIsClamped()
{
    QFETCH(int, number);
    QFETCH(int, expectedNumber);
    indexFile("a.sdf", records({"alpha 1", "alpha 2", "alpha 3"}));
    Panel panel(cacheDirectory());
    // Starts on molecule 2 so that both clamps move the display.
    panel.next->click();

    QVERIFY(QMetaObject::invokeMethod(panel.widget, "showMoleculeNumber", Q_ARG(int, number)));
    QCOMPARE(panel.title->text(), QStringLiteral("alpha %1").arg(expectedNumber));
    QCOMPARE(panel.spin->value(), expectedNumber);
}

void tst_WMolvaneWidget::typedNumberStaysInRange()
{
    indexFile("a.sdf", records({"alpha 1", "alpha 2", "alpha 3"}));
    Panel panel(cacheDirectory());
    panel.next->click();

    panel.spin->selectAll();
    // 9 lies outside 1..3, so after Return the value and the title stay at molecule 2.
    QTest::keyClicks(panel.spin, "9");
    QTest::keyClick(panel.spin, Qt::Key_Return);
    QCOMPARE(panel.spin->value(), 2);
    QCOMPARE(panel.title->text(), QStringLiteral("alpha 2"));

    // Keyboard tracking is off: a typed number moves only when editing finishes.
    panel.spin->selectAll();
    QTest::keyClicks(panel.spin, "3");
    QCOMPARE(panel.title->text(), QStringLiteral("alpha 2"));
    QTest::keyClick(panel.spin, Qt::Key_Return);
    QCOMPARE(panel.title->text(), QStringLiteral("alpha 3"));
    QCOMPARE(panel.navigationState(), QStringLiteral("++--"));
}

void tst_WMolvaneWidget::emptySetMessages_data()
{
    QTest::addColumn<bool>("withSource");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("searchText");
    QTest::addColumn<QString>("expected");

    // Without a source the no-sources message wins even over a search; a search that finds
    // nothing, blanks included, gives the no-matches message; and with every source disabled only
    // a search turns the message into no matches.
    QTest::addRow("no source") << false << true << QString() << cNoSources;
    QTest::addRow("no source and a search") << false << true << QStringLiteral("beta") << cNoSources;
    QTest::addRow("search matches nothing") << true << true << QStringLiteral("zzz") << cNoMatches;
    QTest::addRow("blanks match nothing") << true << true << QStringLiteral("  ") << cNoMatches;
    QTest::addRow("every source disabled") << true << false << QString() << cNothingToDisplay;
    QTest::addRow("disabled source and a search") << true << false << QStringLiteral("alpha") << cNoMatches;
}

void tst_WMolvaneWidget::emptySetMessages()
{
    QFETCH(bool, withSource);
    QFETCH(bool, enabled);
    QFETCH(QString, searchText);
    QFETCH(QString, expected);
    if (withSource) {
        const TSDFAddSourceResult a = indexFile("a.sdf", records({"alpha 1", "alpha 2"}));
        // The row's enabled flag switches the only source off before the panel starts in the
        // disabled cases.
        QVERIFY(TSDFIndex::setSourceEnabled(cacheDirectory(), a.sourceId, enabled, nullptr));
    }
    if (!searchText.isEmpty())
        QSettings().setValue(cSearchTextKey, searchText);
    Panel panel(cacheDirectory());

    QCOMPARE(panel.status->text(), expected);
    verifyEmptyDisplay(panel, expected);
    QSignalSpy placed(panel.widget, &WMolvaneWidget::placeMoleculeRequested);
    // Placing on an empty set emits nothing and saves no position.
    QVERIFY(QMetaObject::invokeMethod(panel.widget, "placeCurrentMolecule"));
    QCOMPARE(placed.count(), 0);
    QCOMPARE(savedMolecule(), QStringLiteral("none"));
}

void tst_WMolvaneWidget::tagsTable()
{
    // Tags come out in file order, not sorted, so Alpha stays last, and the multi-line value keeps
    // its line break.
    const Tags tags = {{"MW", "46.07"}, {"Name", "ethanol"}, {"Notes", "line one\nline two"}, {"Alpha", "a"}};
    indexFile("a.sdf", {sdfRecord("tagged", tags), sdfRecord("bare")});
    Panel panel(cacheDirectory());
    const QAbstractItemModel* model = panel.tags->model();

    QCOMPARE(model->columnCount(), 2);
    QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Tag"));
    QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Value"));
    QCOMPARE(model->rowCount(), tags.size());
    for (int row = 0; row < tags.size(); ++row) {
        QCOMPARE(model->index(row, 0).data().toString(), tags.at(row).first);
        QCOMPARE(model->index(row, 1).data().toString(), tags.at(row).second);
        for (int column = 0; column < 2; ++column) {
            const QModelIndex index = model->index(row, column);
            // Every cell is read-only and aligned to the top left.
            QVERIFY(!model->flags(index).testFlag(Qt::ItemIsEditable));
            QCOMPARE(index.data(Qt::TextAlignmentRole).value<Qt::Alignment>(), Qt::AlignLeft | Qt::AlignTop);
        }
    }

    // A molecule without tags empties the rows but keeps the column headers.
    panel.next->click();
    QCOMPARE(panel.title->text(), QStringLiteral("bare"));
    QCOMPARE(model->rowCount(), 0);
    QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Value"));
}

void tst_WMolvaneWidget::unreadableMolecule_data()
{
    QTest::addColumn<std::function<bool(const QString&)>>("damage");
    QTest::addColumn<QString>("expected");

    // Each row damages a.sdf after it was indexed; the expected text is the file name followed by
    // the index's reason.
    QTest::addRow("file touched") << std::function<bool(const QString&)>([](const QString& aPath) {
        return touchFile(aPath);
    }) << QStringLiteral("a.sdf: Source SDF file has changed since it was indexed");
    QTest::addRow("file deleted") << std::function<bool(const QString&)>([](const QString& aPath) {
        return QFile::remove(aPath);
    }) << QStringLiteral("a.sdf: Source SDF file is no longer available");
}

void tst_WMolvaneWidget::unreadableMolecule()
{
    QFETCH(std::function<bool(const QString&)>, damage);
    QFETCH(QString, expected);
    const TSDFAddSourceResult a = indexFile("a.sdf", {sdfRecord("alpha 1", {{"MW", "46"}}), sdfRecord("alpha 2")});
    Panel panel(cacheDirectory());
    // The first molecule, read before the damage, shows its one tag.
    QCOMPARE(panel.tags->model()->rowCount(), 1);
    // Nothing watches the file: the change shows only when a record is read again.
    QVERIFY(damage(filePath("a.sdf")));
    QSettings().remove(QStringLiteral("Molvane"));

    // Reading molecule 2 now fails: the spin box and count still follow the position, while the
    // title, tags, drawing and placing are cleared and the status line and view show the error.
    panel.next->click();
    QCOMPARE(panel.status->text(), expected);
    // The view's tooltip still names the file the molecule came from, while the title's tooltip is
    // empty.
    QCOMPARE(panel.view->toolTip(), a.filePath);
    QCOMPARE(panel.title->toolTip(), QString());
    QCOMPARE(panel.spin->value(), 2);
    QCOMPARE(panel.count->text(), QStringLiteral("of 2"));
    QVERIFY(!panel.place->isEnabled());
    QCOMPARE(panel.tags->model()->rowCount(), 0);
    QCOMPARE(panel.view->message, expected);
    QVERIFY(panel.view->sdfData.isEmpty());
    QVERIFY(panel.view->svg.isEmpty());
    QCOMPARE(panel.title->text(), QString());
    QCOMPARE(panel.navigationState(), QStringLiteral("++--"));
    // A failed display saves no position.
    QCOMPARE(savedMolecule(), QStringLiteral("none"));

    QSignalSpy placed(panel.widget, &WMolvaneWidget::placeMoleculeRequested);
    QVERIFY(QMetaObject::invokeMethod(panel.widget, "placeCurrentMolecule"));
    QCOMPARE(placed.count(), 0);
}

void tst_WMolvaneWidget::restoresSavedMolecule_data()
{
    // Worked cases: "by file path, saved position 0" finds b.sdf by path because id 999 belongs to
    // no source, and its molecule 2 is alpha 3 at position 4 after a's three; "saved molecule no
    // longer matches" names alpha 1, which "beta" excludes, so the saved position 1 is used and
    // shows beta 2.
    QTest::addColumn<RestoreCase>("restore");

    // a.sdf: alpha 1, beta 1, alpha 2; b.sdf: beta 2, alpha 3, beta 3.
    // With the search "beta" the set is beta 1, beta 2, beta 3; once a.sdf is added again it
    // comes last, and the set is beta 2, beta 3, beta 1.
    const RestoreCase cases[] = {
        // name, search, position key, position, id of, path of, number, re-add a, title, position
        {"by source id among the matches", "beta", true, 0, "b", "", 3, false, "beta 3", 2},
        {"by file path, saved position 0", "", true, 0, "", "b", 2, false, "alpha 3", 4},
        {"by file path among the matches", "beta", true, 0, "", "b", 3, false, "beta 3", 2},
        {"source added again under a new id", "beta", true, 0, "a", "a", 2, true, "beta 1", 2},
        {"by saved position", "", true, 2, "", "", 1, false, "alpha 2", 2},
        {"saved position clamped to the last", "", true, 99, "", "", 1, false, "beta 3", 5},
        {"negative saved position clamped to the first", "", true, -7, "", "", 1, false, "alpha 1", 0},
        {"saved molecule no longer matches", "beta", true, 1, "", "a", 1, false, "beta 2", 1},
        {"nothing restored without a saved position", "", false, 0, "b", "b", 2, false, "alpha 1", 0},
    };
    // Rows whose id and path are both unknown fall back to the saved position, clamped into 0..5
    // for the six molecules, so 99 gives 5 and -7 gives 0; without the position key nothing is
    // restored at all.
    for (const RestoreCase& restore : cases)
        QTest::addRow("%s", restore.name) << restore;
}

void tst_WMolvaneWidget::restoresSavedMolecule()
{
    QFETCH(RestoreCase, restore);
    // Not const because the re-add case replaces it.
    TSDFAddSourceResult a = indexFile("a.sdf", records({"alpha 1", "beta 1", "alpha 2"}));
    const TSDFAddSourceResult b = indexFile("b.sdf", records({"beta 2", "alpha 3", "beta 3"}));
    const QMap<QString, TSDFAddSourceResult> sources = {{"a", a}, {"b", b}};

    QSettings settings;
    if (!restore.searchText.isEmpty())
        settings.setValue(cSearchTextKey, restore.searchText);
    if (restore.hasPosition)
        settings.setValue(cCurrentPositionKey, restore.position);
    // An id and a path that no source has stand for a molecule that cannot be found that way.
    settings.setValue(cCurrentSourceIdKey, sources.contains(restore.sourceIdOf)
                                               ? sources.value(restore.sourceIdOf).sourceId
                                               : qint64(999));
    settings.setValue(cCurrentSourceFilePathKey, sources.contains(restore.filePathOf)
                                                     ? sources.value(restore.filePathOf).filePath
                                                     : filePath("gone.sdf"));
    settings.setValue(cCurrentMoleculeNumberKey, restore.moleculeNumber);
    // The settings keep the old id, so after the re-add only the path leads back to the molecule,
    // whose new position reflects a.sdf coming last.
    if (restore.readdA) {
        QVERIFY(TSDFIndex::removeSource(cacheDirectory(), a.sourceId, nullptr));
        const TSDFAddSourceResult again = indexFile("a.sdf", records({"alpha 1", "beta 1", "alpha 2"}));
        QVERIFY(again.sourceId != a.sourceId);
        a = again;
    }
    Panel panel(cacheDirectory());

    QCOMPARE(panel.title->text(), restore.expectedTitle);
    QCOMPARE(panel.spin->value(), restore.expectedPosition + 1);
    // Once found, the molecule is saved again as shown, its position in the current set.
    QCOMPARE(settings.value(cCurrentPositionKey).toLongLong(), restore.expectedPosition);
    // The saved path equals the title's tooltip, the path of the molecule shown.
    QCOMPARE(settings.value(cCurrentSourceFilePathKey).toString(), panel.title->toolTip());
}

void tst_WMolvaneWidget::restoreWaitsForIndexingJobs_data()
{
    QTest::addColumn<PanelAction>("action");
    QTest::addColumn<QString>("titleDuring");
    QTest::addColumn<qint64>("positionDuring");
    QTest::addColumn<QString>("titleAfter");
    QTest::addColumn<qint64>("positionAfter");

    // With nothing done, the first molecule shows during the job and the saved position 99 stays;
    // once b.sdf is indexed, its molecule 2, beta 2, is found at position 4 after a's three.
    QTest::addRow("nothing done meanwhile") << PanelAction([](Panel&) {}) << QStringLiteral("alpha 1")
                                            << qint64(99) << QStringLiteral("beta 2") << qint64(4);
    // A navigation during the job saves its own position, which the restore then leaves alone.
    QTest::addRow("next ends the wait") << PanelAction([](Panel& aPanel) { aPanel.next->click(); })
                                        << QStringLiteral("alpha 2") << qint64(1) << QStringLiteral("alpha 2")
                                        << qint64(1);
    // Even first on the first molecule ends the wait and saves position 0.
    QTest::addRow("first on the first ends the wait")
        << PanelAction([](Panel& aPanel) { QMetaObject::invokeMethod(aPanel.widget, "showFirstMolecule"); })
        << QStringLiteral("alpha 1") << qint64(0) << QStringLiteral("alpha 1") << qint64(0);
    // The touched a.sdf cannot be read, so the title stays empty and the saved position stays 99
    // both during the job and after it.
    QTest::addRow("an unreadable molecule leaves the status line to the job")
        << PanelAction([this](Panel& aPanel) {
               QVERIFY(touchFile(filePath("a.sdf")));
               aPanel.next->click();
           })
        << QString() << qint64(99) << QString() << qint64(99);
    // During the job "beta" matches nothing, since only a.sdf is indexed, so no title shows and
    // nothing is saved; afterwards the search shows beta 1 at position 0 instead of the saved
    // molecule.
    QTest::addRow("a search ends the wait")
        << PanelAction([](Panel& aPanel) {
               QTest::keyClicks(aPanel.search, "beta");
               QTest::keyClick(aPanel.search, Qt::Key_Return);
           })
        << QString() << qint64(99) << QStringLiteral("beta 1") << qint64(0);
}

void tst_WMolvaneWidget::restoreWaitsForIndexingJobs()
{
    QFETCH(PanelAction, action);
    QFETCH(QString, titleDuring);
    QFETCH(qint64, positionDuring);
    QFETCH(QString, titleAfter);
    QFETCH(qint64, positionAfter);
    indexFile("a.sdf", records({"alpha 1", "alpha 2", "alpha 3"}));
    const QString bPath = filePath("b.sdf");
    QVERIFY(writeFile(bPath, records({"beta 1", "beta 2"}).join()));
    // Registered but never indexed: the panel's start queues it.
    const TSDFAddSourceResult b = TSDFIndex::addSource(bPath, cacheDirectory(), true);
    QVERIFY(b.errorMessage.isEmpty());
    // QSettings objects in one process share their state, so this one sees what the panel saves.
    QSettings settings;
    settings.setValue(cCurrentPositionKey, 99);
    settings.setValue(cCurrentSourceIdKey, b.sourceId);
    settings.setValue(cCurrentSourceFilePathKey, b.filePath);
    settings.setValue(cCurrentMoleculeNumberKey, 2);

    // Built before the panel so that the job the panel starts for b.sdf cannot run until
    // release().
    PoolGate gate;
    Panel panel(cacheDirectory());
    const QString indexing = QStringLiteral("Indexing b.sdf...");
    QCOMPARE(panel.status->text(), indexing);
    // The first molecule is shown meanwhile, without overwriting the saved one.
    QCOMPARE(panel.title->text(), QStringLiteral("alpha 1"));
    QCOMPARE(settings.value(cCurrentPositionKey).toLongLong(), qint64(99));

    // The action runs while the job is still held in the pool's queue.
    action(panel);
    QCOMPARE(panel.title->text(), titleDuring);
    QCOMPARE(settings.value(cCurrentPositionKey).toLongLong(), positionDuring);
    // While the job runs, displays leave the status line to it.
    QCOMPARE(panel.status->text(), indexing);

    // Lets the held job run; its completion message reports both molecules of b.sdf.
    gate.release();
    QTRY_COMPARE_WITH_TIMEOUT(panel.status->text(), QStringLiteral("Indexed b.sdf: 2 molecules"), cJobTimeout);
    QCOMPARE(panel.title->text(), titleAfter);
    QCOMPARE(settings.value(cCurrentPositionKey).toLongLong(), positionAfter);
}

void tst_WMolvaneWidget::placeCarriesRecordBytes_data()
{
    QTest::addColumn<QByteArray>("lineEnding");

    QTest::addRow("line feeds") << QByteArray("\n");
    QTest::addRow("carriage returns and line feeds") << QByteArray("\r\n");
}

void tst_WMolvaneWidget::placeCarriesRecordBytes()
{
    QFETCH(QByteArray, lineEnding);
    const QList<QByteArray> fileRecords = {
        sdfRecord("first", {{"MW", "46.07"}}, lineEnding),
        sdfRecord("second", {{"Name", "ethanol"}, {"Notes", "two"}}, lineEnding),
        sdfRecord("third", {}, lineEnding),
    };
    // Molecule 2's bytes start right after record 1 and run for record 2's length, so slicing the
    // file that way gives exactly what placing must carry.
    indexFile("a.sdf", fileRecords);
    Panel panel(cacheDirectory());
    QSignalSpy placed(panel.widget, &WMolvaneWidget::placeMoleculeRequested);
    panel.next->click();

    QVERIFY(panel.place->isEnabled());
    panel.place->click();
    QCOMPARE(placed.count(), 1);
    QFile file(filePath("a.sdf"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray expected = file.readAll().mid(fileRecords.at(0).size(), fileRecords.at(1).size());
    QCOMPARE(placed.at(0).at(0).toByteArray(), expected);
    // The slice ends with the record's terminator and its own line ending, so the bytes carried
    // keep the file's line endings.
    QVERIFY(expected.endsWith("$$$$" + lineEnding));
    // The view receives the same bytes as the signal.
    QCOMPARE(panel.view->sdfData, expected);
}

void tst_WMolvaneWidget::numbersFollowDefaultLocale()
{
    QStringList titles;
    for (int number = 1; number <= 1234; ++number)
        titles.append(QStringLiteral("molecule %1").arg(number));
    indexFile("big.sdf", records(titles));
    Panel panel(cacheDirectory());

    // The default locale groups thousands with commas in the count and the status line, while the
    // spin value stays a plain int.
    QCOMPARE(panel.count->text(), QStringLiteral("of 1,234"));
    QCOMPARE(panel.status->text(), QStringLiteral("big.sdf - molecule 1"));
    panel.last->click();
    QCOMPARE(panel.title->text(), QStringLiteral("molecule 1234"));
    QCOMPARE(panel.status->text(), QStringLiteral("big.sdf - molecule 1,234"));
    QCOMPARE(panel.spin->value(), 1234);
}

// Three thousand million rows are out of reach; the catalogue's count is what the set's size and
// the last position come from, so a ready source claiming that many stands in for them.
void tst_WMolvaneWidget::countBeyondIntRange()
{
    const TSDFAddSourceResult a = indexFile("a.sdf", records({"alpha 1", "alpha 2"}));
    // Only the catalogue's count is raised; the file and its two rows stay as they were.
    QVERIFY(sqlExec(TSDFIndex::databaseFilePath(cacheDirectory()),
                    "UPDATE sources SET molecule_count=3000000000 WHERE id=" + QString::number(a.sourceId)));
    Panel panel(cacheDirectory());

    QCOMPARE(panel.count->text(), QStringLiteral("of 3,000,000,000"));
    QCOMPARE(panel.spin->minimum(), 1);
    // The spin box cannot exceed int, so it stops at 2,147,483,647 while the count label shows the
    // full 64-bit number.
    QCOMPARE(panel.spin->maximum(), std::numeric_limits<int>::max());
    QCOMPARE(panel.title->text(), QStringLiteral("alpha 1"));

    QSettings().remove(QStringLiteral("Molvane"));
    panel.last->click();
    // No row holds the last number: the index answers with no molecule and no error.
    const QString notFound = QStringLiteral("Cannot find this molecule in the SDF index.");
    QCOMPARE(panel.status->text(), notFound);
    QCOMPARE(panel.view->message, notFound);
    QCOMPARE(panel.view->toolTip(), QString());
    QCOMPARE(panel.spin->value(), std::numeric_limits<int>::max());
    QCOMPARE(panel.count->text(), QStringLiteral("of 3,000,000,000"));
    // Last leaves the panel at the end of the set, so next and last are off.
    QCOMPARE(panel.navigationState(), QStringLiteral("++--"));
    QCOMPARE(savedMolecule(), QStringLiteral("none"));

    // Previous moves to number 2,999,999,999, still beyond int, so the spin box stays at its
    // maximum while all four buttons are enabled in the middle of the set.
    panel.previous->click();
    QCOMPARE(panel.spin->value(), std::numeric_limits<int>::max());
    QCOMPARE(panel.navigationState(), QStringLiteral("++++"));
}

QTEST_MAIN(tst_WMolvaneWidget)
#include "tst_wmolvanewidget.moc"
