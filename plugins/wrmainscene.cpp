#include "wrmainscene.h"
