/*
 * Only a constructor: the view is held through a guarded, non-owning pointer.
 */
#include "wrmainview.h"

#include <QGraphicsView>

WrMainView::WrMainView(QGraphicsView* aObject) : WrObject<QGraphicsView>(aObject) {}
