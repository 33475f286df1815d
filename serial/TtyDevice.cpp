/*
 * Reads a descriptor's current settings or state through system calls and writes back only when a
 * flag has to change.
 */
#include "TtyDevice.h"

#include <cerrno>
#include <linux/serial.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>

namespace kx::tty {

bool RequestLowLatency(int fd)
{
    if (fd < 0)
        return false;
    serial_struct info {};
    if (::ioctl(fd, TIOCGSERIAL, &info) != 0)
        return false;
    // Already set counts as success, without a write to the driver.
    if (info.flags & ASYNC_LOW_LATENCY)
        return true;
    info.flags |= ASYNC_LOW_LATENCY;
    return ::ioctl(fd, TIOCSSERIAL, &info) == 0;
}

bool SetOddParityFlag(int fd, bool odd)
{
    if (fd < 0)
        return false;
    termios tio {};
    if (::tcgetattr(fd, &tio) != 0)
        return false;
    // The other flags go back exactly as they were read.
    if (bool(tio.c_cflag & PARODD) == odd)
        return true;
    if (odd)
        tio.c_cflag |= PARODD;
    else
        tio.c_cflag &= ~tcflag_t(PARODD);
    return ::tcsetattr(fd, TCSANOW, &tio) == 0;
}

bool DeviceGone(int fd)
{
    if (fd < 0)
        return true;
    // A zero timeout makes this a check, not a wait; a result of 0 means nothing to report, so the
    // device is still there.
    pollfd p {fd, 0, 0};  // hang-up, error and invalid are reported unasked
    int r = -1;
    do
        r = ::poll(&p, 1, 0);
    while (r < 0 && errno == EINTR);
    return r > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

}  // namespace kx::tty
