// Small questions and requests to a serial device's descriptor that the
// Qt port does not offer.
#pragma once

namespace kx::tty {

// Asks the driver to pass received bytes on at once instead of holding them
// for its latency timer (USB adapters hold them up to 16 ms by default,
// which caps a fast line at about 60 exchanges per second). True when the
// device now runs with low latency; false where it refuses (a
// pseudo-terminal, a driver without the flag), which changes nothing else.
bool RequestLowLatency(int fd);

// Sets or clears the odd-parity flag alone. Turning parity off leaves the
// flag of an earlier odd setting in place (only the parity-enable flag is
// cleared); a UART ignores it then, but a device that cannot show the enable
// flag (a pseudo-terminal, whose far side reads the flags to know the line)
// would still be read as odd. False when the flags cannot be read or set.
bool SetOddParityFlag(int fd, bool odd);

// True when the device behind `fd` has gone: hung up (the other side of a
// pseudo-terminal closed, a USB adapter unplugged), in error, or the
// descriptor is no longer valid.
bool DeviceGone(int fd);

}  // namespace kx::tty
