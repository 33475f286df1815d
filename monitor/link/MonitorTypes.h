// The words the monitor's engine and its callers share: the slots, the
// result codes of an exchange, and the jobs with their targets and reports.
#pragma once

#include "codec/Family.h"

#include <QString>

namespace kx {

inline constexpr int MonitorSlots = 4;
inline constexpr int NoSlot = 255;

// Result codes of one exchange (errorState).
enum MonitorError {
    ErrNone = 0,
    ErrFormat = 80,        // ASCII reply without ':' (or a reply that does not fit the request)
    ErrChecksum = 81,
    ErrException = 82,     // exception reply or unexpected function code
    ErrTimeout = 83,
    ErrWriteCompare = 84,
};

// The bulk jobs the engine runs for the windows and kxctl.
enum class JobKind { None, Upload, Download, Broadcast, RampRead, RampWrite, MenuReadOne, MenuReadAll, MenuWriteAll };

// The controller a job belongs to, as identified when the job started. A
// job never follows the selection, an address change or a reconnect: when
// its controller is no longer this one, the job ends.
struct JobTarget {
    int slot = 255;
    int address = 0;
    Family model = Family::None;
    int version = 0;
};

// How a job ended.
enum class JobEnd { Completed, Stopped, Cancelled, PortLost };

// What a job did, said when it ends.
struct JobReport {
    JobKind kind = JobKind::None;
    JobEnd end = JobEnd::Completed;
    JobTarget target;
    int done = 0;      // items (registers, reads) done
    int total = 0;
    QString reason;    // why it stopped, empty when completed
    QString text;      // the whole message: what was done, then why it stopped
    bool completed() const { return end == JobEnd::Completed; }
};

// The running job: at most one at a time.
struct JobRecord {
    JobKind kind = JobKind::None;
    JobTarget target;
    bool cancelRequested = false;  // ends after the exchange in flight
    int refusals = 0;              // refused exchanges in a row
    bool running() const { return kind != JobKind::None; }
};

}  // namespace kx
