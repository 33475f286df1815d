#include "low/Low.h"
#include "high/sub/Part.h"
