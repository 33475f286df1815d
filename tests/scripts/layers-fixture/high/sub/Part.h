#include "../High.h"
#include "low/sub/Deep.h"
