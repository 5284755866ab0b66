#include "wrutilsproxy.h"
