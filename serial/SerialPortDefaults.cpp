/*
 * Converts the environment's reply time-out; unset, non-numeric or out-of-range values, such as 5,
 * give 0.
 */
#include "SerialPort.h"

#include <QtGlobal>

namespace kx {

int SerialPort::ReplyTimeoutFromEnvironment()
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("KX_REPLY_TIMEOUT_MS", &ok);
    return ok && ms >= MinReplyTimeoutMs && ms <= MaxReplyTimeoutMs ? ms : 0;
}

}  // namespace kx
