#include "tplugin.h"
