#include "hostservices.h"
