#include "Low.h"
#include "low/ui/Panel.h"
#include "free/Anything.h"
