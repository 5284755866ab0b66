#include "wrnmrentryproxy.h"
