#include "wmolvanewidget.h"
