#pragma once

#include "wrobject.h"

class QGraphicsView;

// The host's main view, carried for plug-ins that use the view directly.
class WrMainView : public WrObject<QGraphicsView>
{
public:
    explicit WrMainView(QGraphicsView* aObject = nullptr);
};
