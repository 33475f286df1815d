#include "RecorderEngine.h"

#include "RecordWriter.h"
#include "codec/FrameCodec.h"

#include <QDateTime>

namespace kx {

RecorderEngine::RecorderEngine(SecondLink& link, Clock& clock, SampleStore& store, QObject* parent)
    : QObject(parent), m_link(link), m_clock(clock), m_store(store)
{
    for (int i = 0; i < rec::SlotCount; ++i)
        Slots[i].PenColour = rec::SlotColours[i];
    Slots[0].Address = 1;
    m_link.setRecorderUser(this);
}

RecorderEngine::~RecorderEngine()
{
    // Whoever listens may be gone already: close the port and file quietly.
    blockSignals(true);
    if (Acquiring)
        stop();
    m_link.setRecorderUser(nullptr);
}

QByteArray RecorderEngine::RequestFrame(int address, bool rtu)
{
    QByteArray body;
    body.append(char(address));
    body.append("\x03\x47\x00\x00\x02", 5);
    return rtu ? BuildRtuFrame(body) : BuildAsciiFrame(body);
}

int RecorderEngine::CheckReply(const QByteArray& reply, int address, bool rtu, int& value)
{
    // The first fault found is the one reported: a frame that fails its
    // checksum says nothing reliable about exceptions or values.
    QByteArray bytes;
    if (rtu) {
        if (reply.size() < 5)
            return CodeMismatch;
        const int n = int(reply.size()) - 2;
        const uint16_t crc = Crc16(reply.left(n));
        if (crc != (uint8_t(reply[n]) | uint8_t(reply[n + 1]) << 8))
            return CodeChecksum;
        bytes = reply.left(n);
    } else {
        const int end = int(reply.indexOf('\r'));
        if (!reply.startsWith(':') || end < 0 || (end - 1) % 2 != 0 || end < 9)
            return CodeMismatch;
        const QByteArray hex = reply.mid(1, end - 1);
        for (char c : hex)
            if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
                return CodeMismatch;
        bytes = QByteArray::fromHex(hex);
        if (uint8_t(bytes[0]) != address)
            return CodeMismatch;
        int sum = 0;
        for (int i = 0; i + 1 < bytes.size(); ++i)
            sum += uint8_t(bytes[i]);
        if (((0x10000 - sum) & 0xFF) != uint8_t(bytes.back()))
            return CodeChecksum;
        bytes.chop(1);
    }
    // Also in RTU: a reply from another station is no reading of this one.
    if (uint8_t(bytes[0]) != address)
        return CodeMismatch;
    const auto function = uint8_t(bytes[1]);
    if (function == 0x83)
        return uint8_t(bytes[2]);
    if (function != 0x03 || bytes.size() < 5 || uint8_t(bytes[2]) < 2 || bytes.size() < 3 + uint8_t(bytes[2]))
        return CodeMismatch;
    const int high = uint8_t(bytes[3]);
    if (high == 0x80)
        return CodeSensorFail;
    value = high * 256 + uint8_t(bytes[4]);
    if (high >= 0x80)
        value -= 65536;
    return 0;
}

bool RecorderEngine::anySampled() const
{
    for (const RecorderSlot& s : Slots)
        if (s.Address != 0)
            return true;
    return false;
}

int RecorderEngine::nextSlotAfter(int s) const
{
    for (int i = s + 1; i < rec::SlotCount; ++i)
        if (Slots[i].Address != 0)
            return i;
    return -1;
}

RecorderEngine::StartResult RecorderEngine::start(const std::array<int, rec::SlotCount>& addresses, int sampleTime)
{
    emit errorText(QString());
    for (int i = 0; i < rec::SlotCount; ++i)
        Slots[i].Address = addresses[i];
    CurrentSlot = nextSlotAfter(-1);
    if (CurrentSlot < 0) {
        CurrentSlot = 0;
        return StartResult::NothingToSample;
    }
    SampleTime = sampleTime;
    for (RecorderSlot& s : Slots) {
        s.ErrorCount = 0;
        s.FailedAt = -1;
        s.Readings = 0;
        s.Failures = 0;
    }
    SampleRecord = {};
    SampleRetried = 0;
    // Also when the port is still open: a stop just before may be waiting
    // for its reply in flight, and opening calls that close off.
    if (!m_link.open(OwnerRecorder)) {
        m_portError = m_link.port().errorString();
        return StartResult::PortError;
    }
    Acquiring = true;
    SampleCounter = 0;
    sendRequest();
    return StartResult::Started;
}

void RecorderEngine::stop()
{
    for (RecorderSlot& s : Slots) {
        s.ErrorCount = 0;
        s.FailedAt = -1;
    }
    const bool allDropped = Acquiring && !anySampled();
    Acquiring = false;
    // The reply in flight is awaited (and dropped) before the port closes.
    m_link.close();
    if (m_writer)
        m_writer->close();
    emit stopped(allDropped);
}

void RecorderEngine::timerTick()
{
    if (Acquiring && !m_link.RecorderWaiting)
        sendRequest();
}

void RecorderEngine::sendRequest(bool afterReply)
{
    LinkTiming& timing = m_link.timing();
    const CommSettings& line = m_link.settings();
    if (line.RtuMode) {
        timing.RecorderTimeoutTicks = line.BaudRate >= 9600 ? 2 : 3;
    } else if (timing.RecorderTimeoutTicks < 15) {
        // An ASCII frame takes more than twice as long on the wire: a time-out
        // cut short for an earlier RTU run would fail slow lines.
        timing.RecorderTimeoutTicks = 15;
    }
    // RTU stations need a silent gap between the frames of one cycle, kept
    // by the line engine without blocking: strictly more than RtuGapMs. A
    // cycle's first request comes from the period's timer, long after.
    const int address = Slots[CurrentSlot].Address;
    m_link.sendRecorderRequest(RequestFrame(address, line.RtuMode), address, afterReply ? RtuGapMs + 1 : 0);
}

void RecorderEngine::SecondLinkReply()
{
    if (!Acquiring)
        return;
    const int s = CurrentSlot;
    int code = m_link.timing().SecondLinkResult;
    int value = 0;
    if (code == 0)
        code = CheckReply(m_link.recorderReply(), Slots[s].Address, m_link.settings().RtuMode, value);
    m_link.timing().SecondLinkResult = code;
    if (code != 0) {
        failure(s, code);
        return;
    }
    Slots[s].ErrorCount = 0;
    ++Slots[s].Readings;
    m_store.store(s, SampleCounter, value);
    SampleRecord.values[s] = int16_t(value);
    const int next = nextSlotAfter(s);
    if (next < 0) {
        sampleEnd();
        return;
    }
    CurrentSlot = next;
    sendRequest(true);
}

void RecorderEngine::SecondLinkLost(const QString& text)
{
    if (!Acquiring)
        return;
    m_portError = text;
    stop();
    emit portLost(text);
}

void RecorderEngine::failure(int s, int code)
{
    const QString text = rec::SlotErrorText(s, code);
    // The traffic window shows why a reply was refused on its row (the link
    // itself marks a time-out).
    if (code != SecondLink::ResultTimeout)
        m_link.port().noteReplyError(text);
    emit errorText(text);
    ++Slots[s].Failures;
    SampleRetried |= uint16_t(1u << s);
    emit exchangeFailed(s);
    if (++Slots[s].ErrorCount < DropAfterFailures)
        return;  // the next tick asks the same slot again
    Slots[s].ErrorCount = 0;
    Slots[s].Address = 0;
    SampleRetried &= uint16_t(~(1u << s));
    Slots[s].FailedAt = SampleCounter;
    SampleRecord.values[s] = RecordFile::DroppedMarker;
    emit slotDropped(s);
    const int next = nextSlotAfter(s);
    if (next >= 0) {
        CurrentSlot = next;
        return;
    }
    sampleEnd();
    if (Acquiring && !anySampled())
        stop();
}

void RecorderEngine::sampleEnd()
{
    m_lastSampleMs = m_clock.nowMs();
    const QTime t = QDateTime::fromMSecsSinceEpoch(m_lastSampleMs).time();
    SampleRecord.hour = uint8_t(t.hour());
    SampleRecord.minute = uint8_t(t.minute());
    SampleRecord.second = uint8_t(t.second());
    SampleRecord.millis = uint8_t(t.msec() & 0xFF);
    m_store.setStamp(SampleCounter, {SampleRecord.hour, SampleRecord.minute, SampleRecord.second,
                                     SampleRecord.millis});
    for (int i = 0; i < rec::SlotCount; ++i)
        if (Slots[i].FailedAt != -1) {
            SampleRecord.values[i] = RecordFile::DroppedMarker;
            m_store.put(i, SampleCounter, RecordFile::DroppedMarker);
        }
    // A failure that a later reply made good leaves a real value in the
    // record (the file has no way to say "late"); only the chart marks it.
    m_store.setRetried(SampleCounter, SampleRetried);
    SampleRetried = 0;
    m_lastRecord = SampleRecord;
    // The record reaches the file before the sample is announced, so a
    // sample anyone has seen is never missing from a recording that is
    // killed right after.
    bool fileFailed = false;
    if (m_writer && m_writer->isOpen()) {
        fileFailed = !m_writer->append(SampleRecord);
        SampleRecord = {};
    }
    emit sampleCompleted(SampleCounter);
    CurrentSlot = std::max(0, nextSlotAfter(-1));
    ++SampleCounter;
    emit counterChanged(SampleCounter);
    if (fileFailed) {
        emit fileError(m_writer->errorText());
        stop();
    }
}

}  // namespace kx
