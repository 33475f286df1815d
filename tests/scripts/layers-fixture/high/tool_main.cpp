#include "high/ui/Window.h"
