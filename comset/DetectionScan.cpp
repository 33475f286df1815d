/*
 * Searches for controllers by sending one probe at a time over a range of addresses and a sequence
 * of line combinations. start() takes the port and sends the first probe; from then on replyDone()
 * judges a result, moves to the next address or combination and sends again. The search ends when
 * the combinations run out, by cancel() or when the port is lost. These endings clear m_running
 * before they release the port, and replyDone() drops whatever arrives after that.
 */
#include "DetectionScan.h"

#include "ScanCombination.h"
#include "codec/FrameCodec.h"
#include "codec/Messages.h"

namespace kx {

DetectionScan::DetectionScan(SerialPort& mainPort, LinkTiming& timing, QObject* parent, Clock& clock)
    : QObject(parent), m_port(mainPort), m_timing(timing), m_setup(mainPort, timing, clock)
{
    connect(&m_port, &SerialPort::portLost, this, &DetectionScan::onPortLost);
}

QByteArray DetectionScan::ProbeFrame(int address, bool rtu)
{
    // Asks for one register, at 4701H, with function 03; the matching answer therefore carries two
    // data bytes, which IsAnswer() relies on.
    QByteArray body;
    body.append(char(address & 0xFF)).append('\x03').append('\x47').append('\x01').append('\x00').append('\x01');
    return rtu ? BuildRtuFrame(body) : BuildAsciiFrame(body);
}

QString DetectionScan::TimeLeftText(int totalTries, int triesDone)
{
    // 125 seconds are shown as 2 minutes and 5 seconds; below 60 the minutes are left out.
    const int s = (totalTries - triesDone) * EstimateMsPerProbe / 1000;
    QString t = msg::TxtTimeLeft;
    if (s / 60 != 0)
        t += QString::number(s / 60) + QLatin1Char(' ') + msg::TxtMin + QLatin1Char(',');
    return t + QString::number(s % 60) + msg::TxtSec;
}

bool DetectionScan::IsAnswer(const LineResult& r, int address)
{
    // Function 03 with two data bytes from the station probed; nothing else
    // of the reply is looked at.
    return r.ok() && r.address() == address && r.function() == 0x03 && r.pdu.size() >= 3
        && uint8_t(r.pdu[2]) == 2;
}

void DetectionScan::setStatus(const QString& text)
{
    // Stored before the signal, so a receiver that reads the status gets the new text.
    m_status = text;
    emit statusChanged(text);
}

namespace {
// The search changes the port's line settings on its way (not only the
// framing, which needs nothing of the port).
bool SeveralLines(const DetectionPresets& presets)
{
    const int first = presets.startCombination();
    const LineSettings line = ScanCombination::Line(first);
    // Combinations that differ only in ASCII or RTU count as the same line.
    for (int c = first; c < ScanCombination::End; c = ScanCombination::Next(c, presets)) {
        const LineSettings l = ScanCombination::Line(c);
        if (l.baud != line.baud || l.dataBits != line.dataBits || l.parity != line.parity
            || l.stopBits != line.stopBits)
            return true;
    }
    return false;
}
}  // namespace

bool DetectionScan::start(const DetectionPresets& presets, int portNumber, int first, int last)
{
    if (m_running)
        return false;
    m_error.clear();
    // A refusal up to here keeps the results of the previous search; the later ones come after the
    // list was cleared.
    if (!m_setup.mayTake(m_error))
        return false;
    m_lostText.clear();
    m_presets = presets;
    m_portNumber = portNumber;
    // A bound of 0 or less means the presets' own range.
    m_first = first > 0 ? first : presets.firstAddress();
    m_last = last > 0 ? last : presets.lastAddress();
    m_found.clear();
    m_triesDone = 0;
    m_visited = 1;
    // Both ends are probed, so 1 to 16 makes 16 addresses.
    m_totalTries = presets.totalTries(m_last - m_first + 1);
    m_combination = presets.startCombination();
    m_comboText = ScanCombination::Text(portNumber, m_combination, true);

    m_port.setPortNumber(portNumber);
    // A port with fixed settings can still be searched if the combinations differ in framing
    // alone.
    if (const QString fixed = m_port.fixedLineReason(); !fixed.isEmpty() && SeveralLines(presets)) {
        m_error = QStringLiteral("Auto Detect over several line settings is not possible: %1. Fix the baud rate, "
                                 "data length, parity and stop bit to the server's settings to search the "
                                 "addresses.")
                      .arg(fixed);
        return false;
    }
    if (!m_setup.take(ScanCombination::Line(m_combination), m_error))
        return false;
    // Must be set before the first probe, because replyDone() ignores results while it is false.
    m_running = true;
    m_probeAddress = m_first;
    setStatus(m_comboText);
    emit progress(0, m_totalTries);
    sendProbe();
    return true;
}

void DetectionScan::sendProbe()
{
    const bool rtu = ScanCombination::Rtu(m_combination);
    LineRequest r;
    r.bytes = ProbeFrame(m_probeAddress, rtu);
    r.framing = rtu ? Framing::Rtu : Framing::Ascii;
    // Only the low byte is sent: 257 would go out as station 1, while IsAnswer() compares with the
    // full number.
    r.address = m_probeAddress & 0xFF;
    r.function = 0x03;
    r.timeoutTicks = m_timing.ScanTimeoutTicks;
    r.done = [this](const LineResult& result) { replyDone(result); };
    m_setup.send(std::move(r));
}

void DetectionScan::replyDone(const LineResult& result)
{
    // A lost port ends the search in onPortLost, with the port's text.
    if (!m_running || result.outcome == ReplyOutcome::Lost)
        return;
    // A timeout or an unsuitable reply adds nothing to the list but still counts as a try.
    if (IsAnswer(result, m_probeAddress)) {
        Found f;
        f.address = m_probeAddress;
        f.combination = m_combination;
        f.addressText = ByteToHex(m_probeAddress) + QLatin1Char('H');
        // Skips the first six characters of the combination text, so it depends on the layout
        // ScanCombination::Text() gives.
        f.protocolText = m_comboText.mid(6);
        m_found.append(f);
        emit controllerFound(int(m_found.size()), f);
    }

    ++m_triesDone;
    emit timeLeftChanged(TimeLeftText(m_totalTries, m_triesDone));
    bool done = false;
    // Addresses are the inner loop: with a range of 1 to 3, stations 1, 2 and 3 are probed before
    // the line settings change.
    if (m_probeAddress < m_last) {
        ++m_probeAddress;
    } else {
        // combination() keeps the last one tried when none is left, so the
        // last progress step still names settings that were searched.
        const int next = ScanCombination::Next(m_combination, m_presets);
        m_probeAddress = m_first;
        done = next >= ScanCombination::End;
        if (!done) {
            m_combination = next;
            ++m_visited;
            // The engine waits for quiet at the new settings before the next probe.
            m_setup.engine().changeLine(ScanCombination::Line(m_combination));
            m_comboText = ScanCombination::Text(m_portNumber, m_combination, false);
            setStatus(m_comboText);
        }
    }
    if (done) {
        m_running = false;
        // Reports the full total, so the display ends complete even if the estimate differed from
        // the tries made.
        emit progress(m_totalTries, m_totalTries);
        setStatus(msg::TxtSearchDone + QString::number(m_found.size()) + msg::TxtItems);
        // Released before finished() is emitted, so its receiver finds the port given back and the
        // search idle.
        m_setup.release();
        emit finished(true);
        return;
    }
    emit progress(m_triesDone, m_totalTries);
    sendProbe();
}

void DetectionScan::cancel()
{
    if (!m_running)
        return;
    m_running = false;
    setStatus(msg::TxtSearchAbort + QString::number(m_found.size()) + msg::TxtItems);
    m_setup.release();
    emit finished(false);
}

void DetectionScan::onPortLost(const QString& text)
{
    // After a cancel or a normal end a lost port is ignored here, so finished() is not emitted a
    // second time.
    if (!m_running)
        return;
    // Nothing more can be probed; what was found stays listed.
    m_running = false;
    // Kept apart from m_error, which holds the reason a start was refused; the next accepted start
    // clears it.
    m_lostText = text;
    setStatus(text);
    m_setup.release();
    emit finished(false);
}

}  // namespace kx
