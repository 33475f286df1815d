#include "Window.h"
#include "low/ui/Panel.h"
#include "high/sub/Part.h"
