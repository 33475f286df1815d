#include "../link/MonitorLinkState.h"
