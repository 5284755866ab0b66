#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <QtGlobal>

// Helpers of the hardening tests.
namespace Hardening {

// aCount records titled "<aPrefix> 1" to "<aPrefix> <aCount>", each with two data items.
QByteArray sdfFile(const QString& aPrefix, int aCount);

// A source indexed beside the one that a test abuses, with its rows as they were after indexing.
// Whatever happens to the other source, this one must keep its row and its molecule rows.
struct Bystander
{
    qint64 sourceId = 0;
    QString filePath;
    QByteArray fileBytes;
    QList<QVariantList> sourceRow;
    QList<QVariantList> moleculeRows;
};

// Writes aFilePath with a few records, registers and indexes it in aCacheDirectory and takes its
// snapshot. On failure the bystander's sourceId is 0 and aError says why.
Bystander addBystander(const QString& aCacheDirectory, const QString& aFilePath, QString* aError);

// What differs from the bystander's snapshot, or an empty text: its source row, its molecule
// rows, and its first and last records read back through the index.
QString bystanderChanges(const QString& aCacheDirectory, const Bystander& aBystander);

} // namespace Hardening
