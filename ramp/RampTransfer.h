// "Read Setting" and "Write" of the ramp/soak programmer: the two bulk jobs
// the monitor's engine runs for the selected controller. This class starts
// them, builds each write item as the engine asks, turns the raw read into
// the program at the end, and tells its listener about progress and the end.
//
// Read, 16 patterns (KX3): 560 single-word reads from 0x1200; words 0..511
// are the step table, 512..559 give StepMax, LoopCount and LinkPattern in
// their low bytes; the start pattern and step come from the monitor's poll.
// Read, 8 patterns: the parameter upload (its entries 231..255 hold the
// start pattern and the pattern header), then 256 reads of the step-table
// stream 0x474D, each word = byte index x 256 + byte.
// Write: 563 items ending with 0x1129 <- 1 (KX3) or 153 items 0x4767.. 0x47FF.
//
// A job belongs to the controller it started on: should the monitor's
// selection move to another controller (or another address or model)
// before it ends, the engine stops it rather than read from or write to the
// wrong one, and says what was done.
#pragma once

#include "monitor/link/RampLayout.h"
#include "RampSoakProgram.h"

#include "monitor/link/MonitorCallbacks.h"
#include "monitor/link/MonitorLinkState.h"

#include <QString>
#include <functional>

namespace kx {

struct CommSettings;

class RampTransfer : public RampJobHooks {
public:
    struct Events {
        std::function<void(int)> progress;      // 0..1000
        std::function<void()> readComplete;     // the program holds the read
        std::function<void()> writeEnded;
        // The job ended before its end; `why` says what was done and why.
        std::function<void(const QString& why)> stopped;
        // Every job ends here, completed or not.
        std::function<void(const JobReport&)> ended;
    };

    RampTransfer(MonitorLinkState& state, RampSoakProgram& program, const CommSettings& settings);

    void setEvents(Events events) { m_events = std::move(events); }
    // Starts the monitor's parameter upload for the ramp/soak window (no
    // message at its end), the first phase of an 8-pattern read. Without
    // one, the read sets the upload going itself: 256 reads of 0x474C.
    void setUploadStarter(std::function<bool()> start) { m_startUpload = std::move(start); }
    // The layout of the monitor's selected controller.
    RampLayout layout() const { return RampLayout::ForModel(m_s.activeFamily()); }
    bool busy() const;

    // Both start only from idle with a connected controller selected; false
    // otherwise. The engine carries the job out at its next turns. A write
    // also needs a program the controller takes: refusal() then says why.
    bool StartRead();
    bool StartWrite();
    // Why the last start was refused for the program's values, or empty.
    QString refusal() const { return m_refusal; }
    // Stops the running job after the exchange in flight.
    void Cancel();

    // Register and value of write step w (0 .. writeRequests - 1).
    struct Item {
        int reg;
        int value;
    };
    static Item WriteItem(const RampSoakProgram& program, const RampLayout& layout, int w);

    // RampJobHooks (called by the engine)
    void BuildRampWriteItem() override;
    void RampReadComplete() override;
    void RampProgress(int position) override;
    void RampWriteEnded(bool modelG) override;
    void JobEnded(const JobReport& report) override;

private:
    // The selected controller becomes the job's, when a job may start.
    bool Claim(JobKind kind);

    MonitorLinkState& m_s;
    RampSoakProgram& m_program;
    const CommSettings& m_settings;
    Events m_events;
    std::function<bool()> m_startUpload;
    RampLayout m_layout;
    QString m_refusal;
};

}  // namespace kx
