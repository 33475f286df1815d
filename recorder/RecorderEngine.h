// The recorder's acquisition: up to ten controllers polled one after another
// over the second link (a client of the line engine), one PV each per cycle; a complete cycle is a sample
// with a time stamp, stored for the chart and appended to the record file.
// A slot that fails three times in a row is dropped (a good reply between
// failures keeps it: a line loses a reply now and then); when every slot is
// dropped the acquisition stops. The caller drives timerTick() at
// periodMs() (the window's timer, or kxctl's).
#pragma once

#include "RecordFile.h"
#include "RecorderSlot.h"
#include "SampleStore.h"
#include "line/SecondLinkUser.h"
#include "line/SecondLink.h"
#include "serial/Clock.h"

#include <QObject>
#include <array>

namespace kx {

class RecordWriter;

class RecorderEngine : public QObject, public SecondLinkUser {
    Q_OBJECT
public:
    static constexpr int RegisterPv = 0x4700;
    static constexpr int DropAfterFailures = 3;
    static constexpr int RtuGapMs = 20;
    // Result codes of the reply check beside the exception codes.
    static constexpr int CodeMismatch = 30;
    static constexpr int CodeChecksum = 32;
    static constexpr int CodeSensorFail = 33;

    RecorderEngine(SecondLink& link, Clock& clock, SampleStore& store, QObject* parent = nullptr);
    ~RecorderEngine() override;

    // Read 2 words from 0x4700 at `address`, framed for the line.
    static QByteArray RequestFrame(int address, bool rtu);
    // Checks a reply for `address`: 0 with the PV in `value`, or the error
    // code (exception code, 30 malformed or other station, 32 checksum,
    // 33 sensor fault word 0x80xx).
    static int CheckReply(const QByteArray& reply, int address, bool rtu, int& value);

    // Records to `writer` while it is open (the caller creates it with the
    // header before start()); nullptr records nothing.
    void setRecordWriter(RecordWriter* writer) { m_writer = writer; }

    enum class StartResult { Started, NothingToSample, PortError };
    // sampleTime: seconds 1..99, or 0 for 0.5 s.
    StartResult start(const std::array<int, rec::SlotCount>& addresses, int sampleTime);
    void stop();
    void timerTick();
    int periodMs() const { return SampleTime == 0 ? 500 : SampleTime * 1000; }
    bool anySampled() const;

    void SecondLinkReply() override;
    // The port's device went away: the acquisition ends at once, the record
    // file keeps every whole record, a half-read cycle is dropped.
    void SecondLinkLost(const QString& text) override;

    std::array<RecorderSlot, rec::SlotCount> Slots;
    bool Acquiring = false;
    int CurrentSlot = 0;
    int SampleCounter = 0;
    int SampleTime = 1;
    SampleRecordData SampleRecord;
    // Slots whose exchange failed during the sample being built (bit i =
    // slot i).
    uint16_t SampleRetried = 0;
    // The record of the last completed sample, as written to the file.
    const SampleRecordData& lastRecord() const { return m_lastRecord; }
    // The clock's time (ms since the epoch) at the end of the last sample;
    // the record keeps only its milliseconds mod 256.
    qint64 lastSampleMs() const { return m_lastSampleMs; }
    SampleStore& store() { return m_store; }
    QString portError() const { return m_portError; }

signals:
    // ErrMess: an exchange failed (or "" at start).
    void errorText(const QString& text);
    void slotDropped(int slot);
    // An exchange of `slot` failed; it is asked again at the next tick (or
    // was dropped: slotDropped follows).
    void exchangeFailed(int slot);
    // Sample n is complete: its values and time are in the store (the chart
    // draws it now), its record is about to be written.
    void sampleCompleted(int n);
    // LoopCnt: samples taken.
    void counterChanged(int count);
    // The acquisition ended (by stop(), every slot dropped, a record file
    // that could not be written: then fileError came first, or a lost port:
    // then portLost follows).
    void stopped(bool allDropped);
    void fileError(const QString& text);
    // The port's device went away ("COM3 (/dev/ttyUSB0) was lost"). The
    // acquisition has ended already (stopped() came first), so a handler
    // may show a modal box without the period timer sending meanwhile.
    void portLost(const QString& text);

private:
    void sendRequest(bool afterReply = false);
    int nextSlotAfter(int s) const;
    void failure(int s, int code);
    void sampleEnd();

    SecondLink& m_link;
    Clock& m_clock;
    SampleStore& m_store;
    RecordWriter* m_writer = nullptr;
    QString m_portError;
    SampleRecordData m_lastRecord;
    qint64 m_lastSampleMs = 0;
};

}  // namespace kx
