#include "wrfilefilters.h"
