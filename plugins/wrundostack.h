#pragma once

#include "wrobject.h"

class QUndoStack;

// The undo stack of the host's scene, carried for plug-ins that use the stack directly.
class WrUndoStack : public WrObject<QUndoStack>
{
public:
    explicit WrUndoStack(QUndoStack* aObject = nullptr);
};
