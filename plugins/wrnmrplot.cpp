#include "wrnmrplot.h"
