/*
 * Answers the monitor's request for the menu window.
 */
#include "MonitorWiring.h"

#include "menuset/ui/TLevelAndHide.h"
#include "monitor/ui/TPMonitor.h"

namespace kx {

void ConnectMenuWindow(TPMonitor& monitor, MonitorLink& link, UserPrompts& prompts, WindowSet& windows)
{
    // The monitor is also the context object, so the connection ends with it and the captured
    // references go unused afterwards.
    QObject::connect(&monitor, &TPMonitor::menuPropertyRequested, &monitor, [&monitor, &link, &prompts, &windows] {
        if (!windows.LevelAndHide)
            windows.LevelAndHide = new TLevelAndHide(link, prompts, &monitor);
        windows.LevelAndHide->show();
        windows.LevelAndHide->raise();
    });
}

}  // namespace kx
