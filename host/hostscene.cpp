#include "hostscene.h"
