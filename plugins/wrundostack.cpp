#include "wrundostack.h"
