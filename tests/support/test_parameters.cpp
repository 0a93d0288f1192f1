// Definitions that each design's generated units provide; the tests give their own.

#include "utils.h"

bool Utils::VERBOSE_MODE = false;
