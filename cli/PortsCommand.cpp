#include "Commands.h"
#include "JsonOutput.h"
#include "Operands.h"

#include "serial/PortLabel.h"
#include "serial/PortMap.h"

#include <cstdio>

namespace kx::cli {

int RunPorts(const QStringList& args)
{
    if (!WithoutEndOfOptions(args).isEmpty())
        return UsageError("ports", QStringLiteral("takes no arguments"));
    const PortMap map = PortMap::Discover();
    if (JsonWanted()) {
        PrintPortsJson(map);  // the rejected entries are in it, with their reasons
        if (map.flags().firstOfferable() == 0)
            Notice("ports", "no_port",
                   QStringLiteral("no serial port found (ports directory %1)").arg(PortMap::DefaultPortsDir()));
        return ExitOk;
    }
    const ComPortFlags flags = map.flags();
    int found = 0;
    for (int n = 1; n <= 12; ++n) {
        if (flags[n]) {
            std::printf("COM%d\t%s\n", n, qPrintable(PortLabel::DeviceFor(map, n)));
            ++found;
        } else if (map.invalidEntries().count(n)) {
            // Listed so the user sees why a number they set up is missing,
            // but on stderr: stdout lists only ports that can be used.
            std::fprintf(stderr, "COM%d\tnot offered: %s\n", n, qPrintable(map.invalidEntries().at(n)));
        }
    }
    if (found == 0)
        std::fprintf(stderr, "no serial port found (ports directory %s)\n", qPrintable(PortMap::DefaultPortsDir()));
    return ExitOk;
}

}  // namespace kx::cli
