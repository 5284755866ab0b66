#include "wrmainwindow.h"
