// The one place replies are framed. Every link (the monitor cycle, the
// second link, detection, SET KXC, the tester, the gateway) and the traffic
// log hand received bytes to an assembler of their line's framing and get
// back whole frames and the noise around them, so that a frame is delimited
// and named the same way everywhere.
//
// The assembler is pure: it is fed bytes and told when the line fell
// silent; it never reads a clock or a port.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <utility>

namespace kx {

enum class Framing : uint8_t {
    Ascii,  // ':' hex pairs, LRC, CR LF
    Rtu,    // binary, CRC-16, ended by its length rule or 3.5 characters of silence
    Boot,   // the controllers' boot loader: 0x01, command, count L, L bytes, 8-bit sum
};

// What became of one request, the same word in every link, the traffic log
// and --trace.
enum class ReplyOutcome : uint8_t {
    Reply,          // a whole frame, right checksum, from the station and for the function asked
    Exception,      // the station answered function | 0x80 with a code
    Timeout,        // nothing whole came within the time-out
    Checksum,       // a whole frame whose LRC or CRC is wrong
    Format,         // bytes delimited as a frame that are none (odd hex, not hex, too short)
    OtherAddress,   // a right frame from another station
    OtherFunction,  // a right frame from the station, answering another function
    Late,           // bytes that came while nothing was asked (after opening, after a time-out)
    Noise,          // the line never fell quiet, or bytes that make no frame
    Lost,           // the port went away
    Cancelled,      // the request was withdrawn before it was answered
};

// "reply", "exception 02", "time-out", "checksum", "format", "other address",
// "other function", "late", "noise", "port lost", "cancelled".
QString OutcomeName(ReplyOutcome outcome, int exceptionCode = 0);

// The longest frame each framing can carry; an assembler never holds more
// before it cuts and reports the rest as noise.
constexpr int MaxAsciiFrame = 513;  // ':' + 255 bytes as hex + CR LF
constexpr int MaxRtuFrame = 256;
constexpr int MaxBootFrame = 259;  // 0x01, command, count, 255 bytes, sum

// RTU: the whole length of the reply that starts at b[0] (address, function,
// ...), or 0 while too few bytes are there to tell, or -1 when the function's
// length is not known from its bytes (it ends at silence). One rule for every
// function the program sends: reads (01-04) and identification (67) by their
// byte count, single and multiple writes (05, 06, 0F, 10, 68) 8, any
// exception (function | 0x80) 5.
int RtuReplyLength(const uint8_t* b, int n);

// Boot loader: the whole length of the frame that starts at b[0] (0x01,
// command, count L, L bytes, sum: L + 4), or 0 while the count has not come.
int BootReplyLength(const uint8_t* b, int n);

// One step of the assembler.
struct AssembledFrame {
    enum Status : uint8_t {
        NeedMore,  // nothing whole yet
        Complete,  // `frame` is a delimited frame (its checksum not yet judged)
        Noise,     // `frame` holds bytes that belong to no frame; they are dropped
    };
    Status status = NeedMore;
    QByteArray frame;
    QString why;  // for Noise: what the bytes were ("no ':' before them", "cut by a new ':'", "longer than any frame")
};

class ReplyAssembler {
public:
    explicit ReplyAssembler(Framing framing = Framing::Ascii) : m_framing(framing) {}

    void setFraming(Framing framing)
    {
        m_framing = framing;
        clear();
    }
    Framing framing() const { return m_framing; }
    // RTU hint: the station that was asked. A frame starting with it is
    // preferred when noise precedes it. -1 for any.
    void expectAddress(int address) { m_expectAddress = address; }

    void clear() { m_buf.clear(); }
    void feed(const QByteArray& bytes) { m_buf.append(bytes); }
    int buffered() const { return int(m_buf.size()); }
    // Everything buffered, as it came; the assembler is empty afterwards.
    QByteArray drain() { return std::exchange(m_buf, {}); }

    // The next step from what has been fed. Call until NeedMore: a chunk can
    // hold noise, a frame and the start of the next one.
    AssembledFrame next();
    // The line has been silent for 3.5 characters (RTU) or the request's
    // time-out ran out: what is buffered is judged as it stands. RTU: a frame
    // of a function whose length is not known from its bytes, or a frame
    // with a wrong CRC, completes here; ASCII: an unterminated frame is noise;
    // boot loader: a frame with its whole length and a wrong sum completes
    // here, one still short of its length stays (its bytes may be on the way).
    AssembledFrame silence();
    // RTU: what is buffered starts a frame whose length its bytes tell (or
    // too few bytes to tell it yet) and whose rest has not come. A pause
    // within it (a USB adapter or a pseudo-terminal hands bytes on in
    // bursts) is no end of frame: the rest, or the time-out, ends it.
    bool awaitsRest() const;

private:
    AssembledFrame nextAscii();
    AssembledFrame nextRtu(bool silent);
    AssembledFrame nextBoot(bool silent);
    AssembledFrame take(AssembledFrame::Status status, int from, int count, const QString& why = {});

    Framing m_framing;
    int m_expectAddress = -1;
    QByteArray m_buf;
};

// A delimited frame judged against what was asked. `pdu` receives address,
// function and data without the checksum (ASCII decoded from hex).
struct JudgedReply {
    ReplyOutcome outcome = ReplyOutcome::Format;
    QByteArray pdu;
    int exceptionCode = 0;
};
// expectAddress/expectFunction -1: any. A frame of a station that is asked
// with function F may answer F or F | 0x80 (exception). ASCII frames of
// function 77H carry no LRC (a KXA's answer to identification). Boot loader
// frames: `expectFunction` is the command asked (the answer repeats it), the
// station is not named; `pdu` is the frame without its sum.
JudgedReply JudgeReply(Framing framing, const QByteArray& frame, int expectAddress, int expectFunction);

// Wire time of one character in microseconds at `baud` with `bitsPerChar`
// bits (start, data, parity, stop); the RTU end-of-frame silence is 3.5 of
// them, and at least 1750 µs above 19200 baud as Modbus fixes it.
int CharTimeUs(int baud, int bitsPerChar);
int RtuSilenceUs(int baud, int bitsPerChar);

}  // namespace kx
