// A port that passes everything to the real one and writes each frame sent
// and received to a stream, one line each (kxctl --trace). A reply is
// written when the link moves on (its next request, an error note, closing
// the port), so the line can carry the error the link found in it; its time
// is that of its last byte.
#pragma once

#include "serial/SerialPort.h"

#include <QTime>
#include <cstdio>
#include <memory>

namespace kx::cli {

class TracingPort : public SerialPort {
    Q_OBJECT
public:
    TracingPort(std::unique_ptr<SerialPort> inner, FILE* out);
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
    QString fixedLineReason() const override { return m_inner->fixedLineReason(); }

private:
    void flushReply(const QString& error = {});

    std::unique_ptr<SerialPort> m_inner;
    FILE* m_out;
    QByteArray m_reply;
    QTime m_replyTime;
};

}  // namespace kx::cli
