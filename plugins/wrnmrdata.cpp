#include "wrnmrdata.h"
