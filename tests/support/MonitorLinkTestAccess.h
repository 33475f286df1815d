// The monitor engine's state for tests that set up a situation directly
// (a slot half way through a job, a flag a window would have set). Product
// code reads the engine's view and changes it through its methods.
#pragma once

#include "monitor/link/MonitorLink.h"
#include "monitor/link/MonitorLinkState.h"

namespace kx {

struct MonitorLinkTestAccess {
    static MonitorLinkState& state(MonitorLink& link) { return link.m_s; }
};

}  // namespace kx
