// kxsim's command line: arguments separated by NUL bytes. An accepted line
// holds only values the simulator can use: addresses 1..247 once each, a
// turnaround 0..10000 ms, faults whose numbers fit what they drive.
#include "FuzzInput.h"

#include "sim/FaultInjector.h"
#include "sim/SimOptions.h"

#include <cmath>
#include <set>

using namespace kx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray raw(reinterpret_cast<const char*>(data), int(size));
    QStringList args;
    for (const QByteArray& part : raw.split('\0'))
        args << QString::fromUtf8(part);
    SimOptions o;
    QString error;
    if (!SimOptions::Parse(args, &o, &error)) {
        KX_FUZZ_CHECK(!error.isEmpty());
        return 0;
    }
    if (o.help)
        return 0;
    KX_FUZZ_CHECK(!o.controllers.isEmpty());
    KX_FUZZ_CHECK(o.com >= 1 && o.com <= 12);
    KX_FUZZ_CHECK(o.turnaroundMs >= 0 && o.turnaroundMs <= 10000);
    std::set<int> seen;
    for (const SimControllerConfig& c : o.controllers) {
        KX_FUZZ_CHECK(c.address >= 1 && c.address <= 247);
        KX_FUZZ_CHECK(seen.insert(c.address).second);
    }
    FaultInjector faults;
    KX_FUZZ_CHECK(faults.parse(o.faults));
    for (const FaultInjector::Rule& r : faults.rules()) {
        KX_FUZZ_CHECK(std::isfinite(r.value) && r.value >= 0);
        KX_FUZZ_CHECK(r.address >= 0 && r.address <= 247);
        if (r.kind == FaultInjector::Kind::Slow)
            KX_FUZZ_CHECK(r.value <= FaultInjector::MaxSlowMs);
        if (r.kind == FaultInjector::Kind::Vanish)
            KX_FUZZ_CHECK(r.value <= FaultInjector::MaxVanishAfter);
    }
    return 0;
}
