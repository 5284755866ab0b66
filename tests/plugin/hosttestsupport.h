#pragma once

#include "hostitems.h"

#include <QApplication>
#include <QDropEvent>
#include <QGraphicsScene>
#include <QList>
#include <QMessageBox>
#include <QMimeData>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QWidget>

// Helpers of the tests that load the plug-in module into the stand-in host.

struct TWarning
{
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QWidget* parent = nullptr;
};

// Records and closes every message box that opens while it lives, from within the box's own event
// loop: the plug-in's warning is modal, and a test must never wait on it.
class TWarningCloser
{
public:
    TWarningCloser()
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            warnings.append({box->windowTitle(), box->text(), box->icon(), box->standardButtons(), box->parentWidget()});
            box->done(QMessageBox::Ok);
        });
        timer.start();
    }

    QList<TWarning> warnings;

private:
    QTimer timer;
};

// The molecule items on the host's canvas.
inline QList<WBaseGraphicsItem*> moleculeItems(const QGraphicsScene* aScene)
{
    QList<WBaseGraphicsItem*> items;
    for (QGraphicsItem* item : aScene->items()) {
        if (item->type() == WBaseGraphicsItem::MoleculeItem)
            items.append(static_cast<WBaseGraphicsItem*>(item));
    }
    return items;
}

// Delivers the entry and the drop of a local file to aTarget, as a file manager's drag does;
// true when both were accepted.
inline bool dropFile(QWidget* aTarget, const QString& aFilePath)
{
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(aFilePath)});
    const QPoint position = aTarget->rect().center();
    QDragEnterEvent enter(position, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(aTarget, &enter);
    QDropEvent drop(position, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(aTarget, &drop);
    return enter.isAccepted() && drop.isAccepted();
}
