#include "wrundostack.h"

WrUndoStack::WrUndoStack(QUndoStack* aObject) : WrObject<QUndoStack>(aObject) {}
