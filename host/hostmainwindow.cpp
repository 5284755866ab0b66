#include "hostmainwindow.h"
