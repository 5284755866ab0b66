#include "wrmainview.h"

WrMainView::WrMainView(QGraphicsView* aObject) : WrObject<QGraphicsView>(aObject) {}
