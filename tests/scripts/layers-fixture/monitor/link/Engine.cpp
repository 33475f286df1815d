#include "MonitorLinkState.h"
