#include "low/Low.h"
#include "sub/Part.h"
