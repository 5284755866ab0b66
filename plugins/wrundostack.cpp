/*
 * Constructs the undo-stack wrapper by handing the given stack pointer to WrObject.
 */
#include "wrundostack.h"

#include <QUndoStack>

WrUndoStack::WrUndoStack(QUndoStack* aObject) : WrObject<QUndoStack>(aObject) {}
