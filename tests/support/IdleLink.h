// A monitor engine on a fake port that nobody opens: for tests of the page,
// the job classes and the windows that work over the engine's state without
// a single exchange.
#pragma once

#include "monitor/link/MonitorLink.h"

#include "codec/CommSettings.h"
#include "codec/LinkTiming.h"
#include "serial/Clock.h"
#include "serial/FakeSerialPort.h"

namespace kx::test {

struct IdleLink {
    FakeSerialPort port;
    ManualClock clock;
    CommSettings settings;
    LinkTiming timing;
    MonitorLink link{port, clock, settings, timing};
};

}  // namespace kx::test
