#include "wrnmrdatatables.h"
