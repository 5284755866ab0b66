#include "wrmainview.h"
