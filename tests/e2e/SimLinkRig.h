// The monitor's engine on simulated controllers in process, with time run
// by hand: the base of the end-to-end rigs that need no kxsim process.
#pragma once

#include "monitor/link/MonitorLink.h"
#include "support/MonitorLinkTestAccess.h"
#include "sim/SimBus.h"
#include "sim/SimOptions.h"
#include "sim/SimSerialPort.h"

#include "serial/Clock.h"

#include <gtest/gtest.h>
#include <functional>

namespace kx::test {

struct SimLinkRig {
    ManualClock clock;
    SimBus bus;
    SimSerialPort port{bus, clock};
    CommSettings settings;
    LinkTiming timing;
    MonitorLink link{port, clock, settings, timing};
    MonitorLinkState& state = MonitorLinkTestAccess::state(link);

    // The line written as kxsim writes it; the program is set to it on COM3.
    SimLineSettings useLine(const QString& line)
    {
        SimLineSettings ls;
        EXPECT_TRUE(SimLineSettings::Parse(line, &ls)) << line.toStdString();
        settings = ls.programSettings(3);
        return ls;
    }
    // The demo bus (1 KXA, 2 KXB, 3 KXC, 4 KX3) on `line`, each controller
    // passed through `adjust` first.
    void addDemoBus(const QString& line, const std::function<void(SimControllerConfig&)>& adjust = {})
    {
        for (SimControllerConfig c : SimOptions::DemoControllers(useLine(line))) {
            if (adjust)
                adjust(c);
            bus.addController(c);
        }
    }
    // Runs simulated time in small steps until `done` or `limitMs` passed.
    bool runUntil(const std::function<bool()>& done, qint64 limitMs = 600'000)
    {
        for (qint64 t = 0; t < limitMs; t += 5) {
            if (done())
                return true;
            clock.advance(5);
        }
        return done();
    }
};

}  // namespace kx::test
