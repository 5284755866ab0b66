#include "hardeningsupport.h"
#include "testsupport.h"
#include "tsdfindex.h"
#include "wmolvanewidget.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <functional>
#include <memory>
#include <tuple>
#include <utility>

using namespace TestSupport;

namespace {

const QString cSearchTextKey = QStringLiteral("Molvane/SearchText");

// How the database file is damaged once every connection to it is closed.
enum class Damage { TruncatedToHalf, SchemaPageOverwritten, HeaderPageOverwritten, SourcesPageOverwritten };

// One operation of the index on the damaged database; returns the error text it reported.
using Operation = std::function<QString()>;

QByteArray garbage(qsizetype aSize)
{
    QByteArray bytes(aSize, Qt::Uninitialized);
    QRandomGenerator generator(20240229);
    for (char& byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

// The page size is stored big-endian at offset 16 of the file header.
qint64 pageSize(const QString& aDatabase)
{
    QFile file(aDatabase);
    const QByteArray header = file.open(QIODevice::ReadOnly) ? file.read(18) : QByteArray();
    return header.size() == 18 ? (quint8(header.at(16)) << 8) | quint8(header.at(17)) : 0;
}

bool overwrite(const QString& aDatabase, qint64 aOffset, qint64 aLength)
{
    QFile file(aDatabase);
    return aLength > 0 && file.open(QIODevice::ReadWrite) && file.seek(aOffset)
           && file.write(garbage(aLength)) == aLength;
}

bool damage(const QString& aDatabase, Damage aDamage)
{
    const qint64 size = pageSize(aDatabase);
    switch (aDamage) {
    case Damage::TruncatedToHalf:
        return QFile::resize(aDatabase, QFileInfo(aDatabase).size() / 2);
    case Damage::SchemaPageOverwritten:
        // Page 1 holds the schema after the file header, which stays readable.
        return overwrite(aDatabase, 100, size - 100);
    case Damage::HeaderPageOverwritten:
        return overwrite(aDatabase, 0, size);
    case Damage::SourcesPageOverwritten: {
        const qint64 rootPage =
            sqlValue(aDatabase, QStringLiteral("SELECT rootpage FROM sqlite_schema WHERE name='sources'")).toLongLong();
        return rootPage > 1 && overwrite(aDatabase, (rootPage - 1) * size, size);
    }
    }
    return false;
}

} // namespace

Q_DECLARE_METATYPE(Damage)

// A database damaged on disk: every operation of the index reports an error instead of crashing
// or answering from garbage, and the panel built on it shows the index as unavailable.
class tst_DamagedDatabase : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void everyOperationReportsAnError_data();
    void everyOperationReportsAnError();
    void panelShowsTheIndexUnavailable_data();
    void panelShowsTheIndexUnavailable();
    void damagedMoleculesPage();
    void implausibleRowValues_data();
    void implausibleRowValues();

private:
    QList<std::pair<const char*, Operation>> operations() const;

    std::unique_ptr<QTemporaryDir> folder;
    QString cache;
    TSDFAddSourceResult large;
    TSDFAddSourceResult small;
    QString newFilePath;
};

void tst_DamagedDatabase::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("MolvaneTests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_damageddatabase"));
}

// Two indexed sources, enough rows for a database of many pages, then every connection closed:
// the write-ahead log is checkpointed into the file and removed, so the file is the database.
void tst_DamagedDatabase::init()
{
    QSettings().clear();
    folder = std::make_unique<QTemporaryDir>();
    QVERIFY(folder->isValid());
    cache = folder->filePath(QStringLiteral("cache"));
    QString error;
    QVERIFY2(TSDFIndex::initialize(cache, &error), qPrintable(error));
    for (auto [source, name, count] : {std::tuple{&large, "large", 2000}, std::tuple{&small, "small", 5}}) {
        const QString path = folder->filePath(QString::fromLatin1(name) + QStringLiteral(".sdf"));
        QVERIFY(writeFile(path, Hardening::sdfFile(QString::fromLatin1(name), count)));
        *source = TSDFIndex::addSource(path, cache, true);
        QCOMPARE(source->errorMessage, QString());
        const TSDFIndexResult indexed = TSDFIndex::indexSource(source->sourceId, source->filePath, cache, {}, {});
        QCOMPARE(indexed.errorMessage, QString());
    }
    newFilePath = folder->filePath(QStringLiteral("new.sdf"));
    QVERIFY(writeFile(newFilePath, Hardening::sdfFile(QStringLiteral("new"), 2)));
    QVERIFY(!QFileInfo::exists(TSDFIndex::databaseFilePath(cache) + QStringLiteral("-wal")));
    QVERIFY(QFileInfo(TSDFIndex::databaseFilePath(cache)).size() > 100 * 1024);
}

void tst_DamagedDatabase::cleanup()
{
    folder.reset();
}

// Every operation of the index, each returning the error text it reported. Those that report
// through an error pointer count by the text alone: a failure must come with one.
QList<std::pair<const char*, Operation>> tst_DamagedDatabase::operations() const
{
    using Call = std::function<void(QString*)>;
    const auto reported = [](const Call& aCall) {
        return [aCall] {
            QString error;
            aCall(&error);
            return error;
        };
    };
    const auto position = [this](const QString& aFilePath, const QString& aSearchText) {
        return [=](QString* aError) {
            qint64 found = 0;
            TSDFIndex::moleculePosition(cache, aFilePath, 1, aSearchText, found, aError);
        };
    };
    return {
        {"initialize", reported([this](QString* e) { TSDFIndex::initialize(cache, e); })},
        {"sources", reported([this](QString* e) { TSDFIndex::sources(cache, e); })},
        {"addSource of a known file", [this] { return TSDFIndex::addSource(large.filePath, cache, true).errorMessage; }},
        {"addSource of a new file", [this] { return TSDFIndex::addSource(newFilePath, cache, true).errorMessage; }},
        {"setSourceEnabled",
         reported([this](QString* e) { TSDFIndex::setSourceEnabled(cache, large.sourceId, false, e); })},
        {"setSourceOrder",
         reported([this](QString* e) { TSDFIndex::setSourceOrder(cache, {small.sourceId, large.sourceId}, e); })},
        {"setSourceError",
         reported([this](QString* e) { TSDFIndex::setSourceError(cache, small.sourceId, QStringLiteral("x"), e); })},
        {"removeSource", reported([this](QString* e) { TSDFIndex::removeSource(cache, small.sourceId, e); })},
        {"indexSource",
         [this] { return TSDFIndex::indexSource(large.sourceId, large.filePath, cache, {}, {}).errorMessage; }},
        {"enabledMoleculeCount", reported([this](QString* e) { TSDFIndex::enabledMoleculeCount(cache, e); })},
        {"matchingMolecules",
         reported([this](QString* e) { TSDFIndex::matchingMolecules(cache, QStringLiteral("large"), e); })},
        {"moleculeAt", [this] { return TSDFIndex::moleculeAt(cache, 0).errorMessage; }},
        {"molecule", [this] { return TSDFIndex::molecule(cache, large.sourceId, 1).errorMessage; }},
        {"moleculePosition", reported(position(large.filePath, QString()))},
        {"moleculePosition with a search", reported(position(small.filePath, QStringLiteral("small")))},
    };
}

void tst_DamagedDatabase::everyOperationReportsAnError_data()
{
    QTest::addColumn<Damage>("damage");
    QTest::addRow("truncated to half") << Damage::TruncatedToHalf;
    QTest::addRow("schema page overwritten") << Damage::SchemaPageOverwritten;
    QTest::addRow("header page overwritten") << Damage::HeaderPageOverwritten;
    QTest::addRow("sources page overwritten") << Damage::SourcesPageOverwritten;
}

void tst_DamagedDatabase::everyOperationReportsAnError()
{
    QFETCH(Damage, damage);
    QVERIFY(::damage(TSDFIndex::databaseFilePath(cache), damage));

    QStringList silent;
    for (const auto& [name, operation] : operations()) {
        if (operation().isEmpty())
            silent.append(QString::fromLatin1(name));
    }
    QCOMPARE(silent, QStringList());
}

void tst_DamagedDatabase::panelShowsTheIndexUnavailable_data()
{
    QTest::addColumn<Damage>("damage");
    QTest::addColumn<QString>("searchText");
    QTest::addColumn<QString>("emptySetMessage");
    const QString nothing = QStringLiteral("No molecules to display.");
    QTest::addRow("truncated to half") << Damage::TruncatedToHalf << QString() << nothing;
    QTest::addRow("schema page overwritten") << Damage::SchemaPageOverwritten << QString() << nothing;
    QTest::addRow("header page overwritten") << Damage::HeaderPageOverwritten << QString() << nothing;
    QTest::addRow("sources page overwritten") << Damage::SourcesPageOverwritten << QString() << nothing;
    QTest::addRow("truncated to half, saved search") << Damage::TruncatedToHalf << QStringLiteral("large")
                                                     << QStringLiteral("No molecules match the search.");
}

// What the user sees: the summary says the index is unavailable, the set is empty and nothing
// can be navigated or placed; a file dropped afterwards reports why it was not registered.
void tst_DamagedDatabase::panelShowsTheIndexUnavailable()
{
    QFETCH(Damage, damage);
    QFETCH(QString, searchText);
    QFETCH(QString, emptySetMessage);
    QVERIFY(::damage(TSDFIndex::databaseFilePath(cache), damage));
    if (!searchText.isEmpty())
        QSettings().setValue(cSearchTextKey, searchText);

    WMolvaneWidget panel(cache, nullptr);
    const auto label = [&](const char* aName) { return panel.findChild<QLabel*>(QLatin1String(aName))->text(); };
    QCOMPARE(label("Molvane.SourcesSummary"), QStringLiteral("SDF index unavailable"));
    QCOMPARE(label("Molvane.StatusLabel"), emptySetMessage);
    QCOMPARE(label("Molvane.MoleculeTitle"), QString());
    QCOMPARE(label("Molvane.MoleculeCountLabel"), QStringLiteral("of 0"));
    const auto* view = dynamic_cast<WSDFMoleculeView*>(panel.findChild<QWidget*>(QStringLiteral("Molvane.MoleculeView")));
    QVERIFY(view);
    QCOMPARE(view->message, emptySetMessage);
    QVERIFY(!panel.findChild<QPushButton*>(QStringLiteral("Molvane.PlaceButton"))->isEnabled());
    QVERIFY(!panel.findChild<QSpinBox*>(QStringLiteral("Molvane.PositionSpin"))->isEnabled());
    for (const QToolButton* button : panel.findChildren<QToolButton*>()) {
        if (button->accessibleName().endsWith(QStringLiteral(" molecule")))
            QVERIFY2(!button->isEnabled(), qPrintable(button->accessibleName()));
    }

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(newFilePath)});
    // A drop follows the drag's entry, as from a file manager.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&panel, &enter);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&panel, &drop);
    QVERIFY(drop.isAccepted());
    const QString status = label("Molvane.StatusLabel");
    QVERIFY2(status.startsWith(QStringLiteral("new.sdf: ")) && status.size() > 9, qPrintable(status));
    QCOMPARE(label("Molvane.SourcesSummary"), QStringLiteral("SDF index unavailable"));
}

// A damaged page among the molecule rows: whatever reads it reports the damage, everything else
// works, and no record is read back with other bytes than its file's. The panel shows the damage
// for a molecule on that page and goes on working.
void tst_DamagedDatabase::damagedMoleculesPage()
{
    const QString database = TSDFIndex::databaseFilePath(cache);
    const QList<QVariantList> leaves = sqlRows(
        database, QStringLiteral("SELECT pageno FROM dbstat WHERE name='molecules' AND pagetype='leaf' ORDER BY pageno"));
    if (leaves.isEmpty())
        QSKIP("SQLite was built without the dbstat table, which finds the pages of a table");
    QVERIFY(leaves.size() > 2);
    const qint64 page = leaves.at(leaves.size() / 2).first().toLongLong();
    const qint64 size = pageSize(database);
    QVERIFY(overwrite(database, (page - 1) * size, size));

    QString error;
    QCOMPARE(TSDFIndex::sources(cache, &error).size(), 2);
    QCOMPARE(TSDFIndex::enabledMoleculeCount(cache, &error), qint64(2005));
    QCOMPARE(error, QString());
    TSDFIndex::matchingMolecules(cache, QStringLiteral("large"), &error);
    QVERIFY(!error.isEmpty());

    const QByteArray largeBytes = Hardening::sdfFile(QStringLiteral("large"), 2000);
    qint64 damagedNumber = 0;
    QString damageText;
    for (qint64 number = 1; number <= 2000; ++number) {
        const TSDFMolecule molecule = TSDFIndex::molecule(cache, large.sourceId, number);
        if (!molecule.valid) {
            QVERIFY2(!molecule.errorMessage.isEmpty(), qPrintable(QString::number(number)));
            if (damagedNumber == 0) {
                damagedNumber = number;
                damageText = molecule.errorMessage;
            }
            continue;
        }
        QVERIFY2(largeBytes.contains(molecule.record) && molecule.title == QStringLiteral("large %1").arg(number),
                 qPrintable(QString::number(number)));
    }
    QVERIFY(damagedNumber > 0);

    WMolvaneWidget panel(cache, nullptr);
    auto* spin = panel.findChild<QSpinBox*>(QStringLiteral("Molvane.PositionSpin"));
    auto* status = panel.findChild<QLabel*>(QStringLiteral("Molvane.StatusLabel"));
    QCOMPARE(spin->maximum(), 2005);
    // The large source comes first, so a molecule's number is its place in the set.
    spin->setValue(int(damagedNumber));
    // The query failed before it gave a row, so no file name precedes the text.
    QCOMPARE(status->text(), damageText);
    QVERIFY(!panel.findChild<QPushButton*>(QStringLiteral("Molvane.PlaceButton"))->isEnabled());
    spin->setValue(2005);
    QCOMPARE(status->text(), QStringLiteral("small.sdf - molecule 5"));
}

void tst_DamagedDatabase::implausibleRowValues_data()
{
    QTest::addColumn<QString>("assignment");
    QTest::addColumn<QString>("error");
    const QString cannotSeek = QStringLiteral("Cannot seek to the indexed SDF molecule");
    const QString incomplete = QStringLiteral("Cannot read the complete SDF molecule record");
    const QString cannotReadTags = QStringLiteral("Cannot read SDF tags from the index");
    const qint64 fileSize = Hardening::sdfFile(QStringLiteral("small"), 5).size();
    QTest::addRow("negative offset") << "offset=-1" << cannotSeek;
    QTest::addRow("offset past the end") << "offset=1099511627776" << incomplete;
    QTest::addRow("negative length") << "length=-5" << incomplete;
    QTest::addRow("length one past the end") << QStringLiteral("length=%1-offset+1").arg(fileSize) << incomplete;
    QTest::addRow("tags cut short") << "tags=substr(tags, 1, length(tags)-1)" << cannotReadTags;
    QTest::addRow("tags stored as text") << "tags='not a blob'" << cannotReadTags;
    QTest::addRow("length of 1 TiB") << "length=1099511627776" << incomplete;
    QTest::addRow("length of 2^62 bytes") << "length=4611686018427387904" << incomplete;
}

// Well-formed pages whose values are wrong, as a bit flip or another writer leaves them: read
// back, the molecule reports the defined error instead of trusting the value, and the panel shows
// that error for it.
void tst_DamagedDatabase::implausibleRowValues()
{
    QFETCH(QString, assignment);
    QFETCH(QString, error);
    QString sqlError;
    QVERIFY2(sqlExec(TSDFIndex::databaseFilePath(cache),
                     QStringLiteral("UPDATE molecules SET %1 WHERE source_id=%2 AND molecule_no=2")
                         .arg(assignment)
                         .arg(small.sourceId),
                     &sqlError),
             qPrintable(sqlError));

    const TSDFMolecule molecule = TSDFIndex::molecule(cache, small.sourceId, 2);
    QCOMPARE(molecule.errorMessage, error);
    QVERIFY(!molecule.valid);
    QVERIFY(molecule.record.isEmpty());
    QCOMPARE(molecule.title, QStringLiteral("small 2"));

    WMolvaneWidget panel(cache, nullptr);
    // The small source follows the 2000 molecules of the large one.
    panel.findChild<QSpinBox*>(QStringLiteral("Molvane.PositionSpin"))->setValue(2002);
    QCOMPARE(panel.findChild<QLabel*>(QStringLiteral("Molvane.StatusLabel"))->text(),
             QStringLiteral("small.sdf: ") + error);
}

QTEST_MAIN(tst_DamagedDatabase)
#include "tst_damageddatabase.moc"
