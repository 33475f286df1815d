// A port that passes everything to the real one and writes each frame sent
// and received to a stream, one decoded line each (kxctl --trace on stderr,
// --trace-file FILE): the traffic tap of the program's windows with a line
// writer as its observer. A reply is written when the link moves on (its
// next request, an error note, closing the port), so the line can carry the
// error the link found in it; its time is that of its last byte.
#pragma once

#include "codec/FrameDecoder.h"
#include "serial/TrafficTap.h"

#include <cstdio>
#include <memory>

namespace kx::cli {

// Writes each frame the tap shows as FrameDecoder::TraceLine() lines.
class TraceWriter : public TrafficObserver {
public:
    explicit TraceWriter(FILE* out);
    void traffic(const FrameRecord& chunk) override;

private:
    FILE* m_out;
    FrameDecoder m_decoder;
};

class TracingPort : public SerialPort {
    Q_OBJECT
public:
    // Lines go to `out` (the caller's) ...
    TracingPort(std::unique_ptr<SerialPort> inner, FILE* out);
    // ... or to a file the port shares with its opener (kxctl --trace-file).
    TracingPort(std::unique_ptr<SerialPort> inner, std::shared_ptr<FILE> file);
    ~TracingPort() override;

    void setPortNumber(int com) override;
    void setLineSettings(const LineSettings& s) override;
    bool open() override;
    void close() override;
    bool isOpen() const override;
    int addTimerTrigger() override;
    void setTimerTrigger(int handle, int ticks, bool on) override;
    void putBlock(const QByteArray& data) override;
    QByteArray read(int count = -1) override;
    int bytesWaiting() const override;
    void noteReplyError(const QString& text) override;
    void noteRequestFamily(Family model) override { m_tapped.noteRequestFamily(model); }
    QString fixedLineReason() const override { return m_inner->fixedLineReason(); }
    bool modbusOnly() const override { return m_inner->modbusOnly(); }
    int lineQuietMs() const override { return m_inner->lineQuietMs(); }

private:
    std::unique_ptr<SerialPort> m_inner;
    std::shared_ptr<FILE> m_file;
    TrafficTap m_tap;
    TraceWriter m_writer;
    TappedPort m_tapped;
};

}  // namespace kx::cli
