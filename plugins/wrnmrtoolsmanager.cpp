#include "wrnmrtoolsmanager.h"
