#include "wrbasegraphicsitem.h"
