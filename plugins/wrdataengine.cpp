#include "wrdataengine.h"
