// Windows that the monitor's commands open. The monitor only asks (by its
// request signals); what answers is wired here, where the program wires its
// windows together.
#pragma once

#include "WindowSet.h"

namespace kx {

class MonitorLink;
class TPMonitor;
class UserPrompts;

// MENU PROPERTY SETTING (the monitor offers it for a KX3 only): the menu
// window is made on the first request, as a child of the monitor so that it
// goes with it, kept in windows.LevelAndHide, and shown and raised on every
// request. From its making on, the monitor's engine runs its menu jobs.
// `windows` must outlive the monitor.
void ConnectMenuWindow(TPMonitor& monitor, MonitorLink& link, UserPrompts& prompts, WindowSet& windows);

}  // namespace kx
