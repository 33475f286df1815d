// Program-wide link flags, time-out tick counts and the port lock.
#pragma once

namespace kx {

enum PortOwnerCode {
    OwnerNone = 0,
    OwnerTester = 1,
    OwnerSetup = 2,
    OwnerMonitor = 3,
    OwnerRecorder = 4,
    OwnerFirmware = 5,
};

// One tick of a timer trigger, in milliseconds.
inline constexpr int TickMs = 55;

struct LinkTiming {
    int PortOwner = OwnerNone;
    int TesterTimeoutTicks = 18;
    int ScanTimeoutTicks = 2;
    int FirmwareTimeoutTicks = 18;
    bool TesterBusy = false;
    bool TesterRepeat = false;
    bool MainPortForTester = true;
    bool DeviceSetupMode = false;
    int RecorderTimeoutTicks = 15;
    int SecondLinkResult = 0;
    bool FirmwareChannelActive = false;
    int EraseTimeoutExtra = 0;
    int ExpectedReplyLength = 250;

    // The lock: a window may open the line when nobody holds it or it does.
    bool MayOpen(int owner) const { return PortOwner == OwnerNone || PortOwner == owner; }
};

}  // namespace kx
