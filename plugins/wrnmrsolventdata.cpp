#include "wrnmrsolventdata.h"
