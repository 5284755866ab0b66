#include "tsdfindex.h"
