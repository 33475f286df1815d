#include "monitor/link/MonitorLinkState.h"
