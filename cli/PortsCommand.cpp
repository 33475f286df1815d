#include "Commands.h"
#include "JsonOutput.h"

#include "serial/PortLabel.h"
#include "serial/PortMap.h"

#include <cstdio>

namespace kx::cli {

int RunPorts(const QStringList& args)
{
    if (!args.isEmpty())
        return UsageError("ports", QStringLiteral("takes no arguments"));
    const PortMap map = PortMap::Discover();
    if (JsonWanted()) {
        PrintPortsJson(map);
        return ExitOk;
    }
    const ComPortFlags flags = map.flags();
    int found = 0;
    for (int n = 1; n <= 12; ++n) {
        if (!flags[n])
            continue;
        std::printf("COM%d\t%s\n", n, qPrintable(PortLabel::DeviceFor(map, n)));
        ++found;
    }
    if (found == 0)
        std::fprintf(stderr, "no serial port found (ports directory %s)\n", qPrintable(PortMap::DefaultPortsDir()));
    return ExitOk;
}

}  // namespace kx::cli
