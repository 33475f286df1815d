/*
 * Turns captured serial traffic into readable rows. SplitReceived() cuts a received chunk into
 * records, one for each frame or run of loose bytes; decode() then names a record's content and
 * judges its checksum, and TraceLine() and CsvLine() print the record together with that result.
 * Decoding keeps state: an identification reply stores the controller's family for its link and
 * station in m_models, and registerText() uses it to name registers in later records. Records
 * should therefore be decoded in the order they were captured.
 */
#include "FrameDecoder.h"

#include "FrameCodec.h"
#include "Messages.h"
#include "ReplyAssembler.h"

#include <algorithm>

namespace kx {

namespace {

constexpr qint64 DayMs = 24LL * 3600 * 1000;

// Modbus words come high byte first: 01 2C is 300. The checksum of an RTU frame is the exception,
// with its low byte first.
uint16_t Word(const uint8_t* b) { return uint16_t(b[0] << 8 | b[1]); }

QString Hex4(int v) { return QStringLiteral("%1").arg(v & 0xFFFF, 4, 16, QLatin1Char('0')).toUpper(); }
QString Hex2(int v) { return QStringLiteral("%1").arg(v & 0xFF, 2, 16, QLatin1Char('0')).toUpper(); }

bool RtuCrcRight(const uint8_t* b, int n)
{
    // Station, function and two CRC bytes are the least a frame can have; the test also keeps n -
    // 2 from going negative.
    if (n < 4)
        return false;
    const uint16_t crc = Crc16(b, n - 2);
    return b[n - 2] == (crc & 0xFF) && b[n - 1] == (crc >> 8);
}

bool BootSumRight(const uint8_t* b, int n)
{
    // The third byte counts the parameters, so the whole frame is that count plus 4. The last byte
    // is the 8-bit sum of all before it: 01 03 00 04 is right, as 01 + 03 + 00 = 04.
    if (n < 4 || b[0] != 0x01 || b[2] != n - 4)
        return false;
    uint8_t sum = 0;
    for (int i = 0; i < n - 1; ++i)
        sum = uint8_t(sum + b[i]);
    return sum == b[n - 1];
}

// The length a Modbus RTU frame announces by its function code (and byte
// count), or 0 when it cannot tell yet.
int RtuLength(const uint8_t* b, int n, FrameDirection dir)
{
    if (n < 2)
        return 0;
    // Replies end by the rule the links frame them with.
    if (dir == FrameDirection::FromControllers)
        return std::max(0, RtuReplyLength(b, n));
    const int fn = b[1];
    // Station, function, one code byte and two CRC bytes.
    if (fn & 0x80)
        return 5;
    switch (fn) {
    case 0x01: case 0x02: case 0x03: case 0x04: case 0x05: case 0x06: case 0x67:
        // These requests have a fixed shape: station, function, two words and the CRC.
        return 8;
    case 0x10:
        // Byte 6 holds the count of data bytes, so 7 bytes must be there before the length is
        // known. Two registers announce 4 data bytes, giving 9 + 4 = 13 with the CRC.
        return n >= 7 ? 9 + b[6] : 0;
    default:
        return 0;
    }
}

// Length of a frame with a right checksum that starts at b, or 0.
int ValidFrameAt(const uint8_t* b, int n, FrameDirection dir)
{
    // RTU is tried first because a frame of station 1 also begins with 01, the byte that opens a
    // boot loader frame.
    const int len = RtuLength(b, n, dir);
    if (len >= 4 && len <= n && RtuCrcRight(b, len))
        return len;
    if (n >= 4 && b[0] == 0x01) {
        const int boot = 4 + b[2];
        if (boot <= n && BootSumRight(b, boot))
            return boot;
    }
    return 0;
}

QString ExceptionName(int code)
{
    // The message is put in the middle of a sentence by decodeModbus(), so its closing marks and
    // spaces are taken off.
    QString text = msg::ExceptionCodeText(code);
    while (text.endsWith(u'!') || text.endsWith(u' '))
        text.chop(1);
    return text;
}

QString ScaledText(int raw, int decimals)
{
    // The word is read as signed 16-bit: FFFB is -5.
    const int v = int16_t(raw);
    if (decimals <= 0)
        return QString::number(v);
    int div = 1;
    for (int i = 0; i < decimals; ++i)
        div *= 10;
    const int a = v < 0 ? -v : v;
    // The sign is printed apart from the number, because -5 with one decimal has an integer part
    // of 0 and would lose it; this way it reads "-0.5". The fraction is zero-padded, so 105 with
    // two decimals gives "1.05".
    return QStringLiteral("%1%2.%3")
        .arg(v < 0 ? QStringLiteral("-") : QString())
        .arg(a / div)
        .arg(a % div, decimals, 10, QLatin1Char('0'));
}

// Folds link values above 2 onto index 0, which bounds the first factor of the m_models index;
// those links share the slots of index 0.
int LinkIndex(TrafficLink link) { return int(link) <= 2 ? int(link) : 0; }

QString CsvField(const QString& s)
{
    if (!s.contains(u',') && !s.contains(u'"') && !s.contains(u'\n') && !s.contains(u'\r'))
        return s;
    QString q = s;
    // Quotes inside a quoted field are doubled, so a"b becomes "a""b". Fields with no comma, quote
    // or line break are returned bare.
    q.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

QString AsciiText(const QByteArray& frame)
{
    QByteArray text = frame;
    while (text.endsWith('\n') || text.endsWith('\r'))
        text.chop(1);
    // Each unprintable byte becomes one '.', so the text stays on one line and its characters
    // still match the bytes by position.
    for (char& c : text)
        if (uint8_t(c) < 0x20 || uint8_t(c) > 0x7E)
            c = '.';
    return QString::fromLatin1(text);
}

}  // namespace

QString DecodedFrame::checkText() const
{
    if (check == FrameCheck::None)
        return {};
    const char* what = kind == FrameKind::Ascii ? "LRC" : kind == FrameKind::Rtu ? "CRC" : "sum";
    return QString::fromLatin1(what) + (check == FrameCheck::Right ? QStringLiteral(" ok") : QStringLiteral(" wrong"));
}

QString FrameDecoder::LinkName(TrafficLink link)
{
    switch (link) {
    case TrafficLink::Main: return QStringLiteral("main");
    case TrafficLink::Second: return QStringLiteral("second");
    default: return {};
    }
}

QString FrameDecoder::TimeText(qint64 atMs)
{
    // Only the time of day is kept. The remainder is negative for a negative time, and adding a
    // day brings it back into range, which the digit arithmetic below needs. 3723004 ms gives
    // "01:02:03.004".
    qint64 t = atMs % DayMs;
    if (t < 0)
        t += DayMs;
    const int ms = int(t % 1000), s = int(t / 1000 % 60), m = int(t / 60000 % 60), h = int(t / 3600000);
    const char16_t text[12] = {char16_t(u'0' + h / 10), char16_t(u'0' + h % 10), u':',
                               char16_t(u'0' + m / 10), char16_t(u'0' + m % 10), u':',
                               char16_t(u'0' + s / 10), char16_t(u'0' + s % 10), u'.',
                               char16_t(u'0' + ms / 100), char16_t(u'0' + ms / 10 % 10), char16_t(u'0' + ms % 10)};
    // The array has no terminating zero, so the length has to be given.
    return QString(reinterpret_cast<const QChar*>(text), 12);
}

QString FrameDecoder::FamilyName(Family model)
{
    // Families outside the served four show their raw byte: the letter 'D' gives "model 44", None
    // gives "model 00". The kx:: prefix is needed because this member hides the free function of
    // the same name.
    return IsServed(model) ? kx::FamilyName(model) : QStringLiteral("model %1").arg(Hex2(FamilyLetter(model)));
}

// Makes three attempts in turn: binary frames with a right checksum, then ASCII frames when the
// chunk holds a ':', and last the whole chunk as a single row. Binary goes first because a ':'
// byte (3A) can also occur inside binary data, and a matching checksum is the stronger evidence.
// An empty `unframedReason` marks a row as a frame; decode() relies on that.
QList<FrameRecord> FrameDecoder::SplitReceived(const FrameRecord& chunk)
{
    QList<FrameRecord> rows;
    const QByteArray& all = chunk.bytes;
    const int n = int(all.size());
    // Copies the range from `from` up to, but not including, `to`. The chunk's error is left out
    // here, since finish() gives it to a single row.
    auto piece = [&](int from, int to, const QString& reason) {
        FrameRecord r;
        r.atMs = chunk.atMs;
        r.link = chunk.link;
        r.direction = chunk.direction;
        r.model = chunk.model;
        r.bytes = all.mid(from, to - from);
        r.unframedReason = reason;
        rows.append(std::move(r));
    };
    // Puts the chunk's error on the last row that is a frame, or on the last row when none is.
    // With loose bytes, a frame and loose bytes again, it lands on the middle row, so one error is
    // not shown several times.
    auto finish = [&] {
        if (!chunk.error.isEmpty() && !rows.isEmpty()) {
            int target = int(rows.size()) - 1;
            for (int i = target; i >= 0; --i)
                if (rows[i].unframedReason.isEmpty()) {
                    target = i;
                    break;
                }
            rows[target].error = chunk.error;
        }
        return rows;
    };
    // A piece already named (bytes the line's engine dropped as late or
    // noise, the rest of a chunk cut at the longest frame) is one row.
    if (n == 0 || !chunk.unframedReason.isEmpty()) {
        rows.append(chunk);
        return rows;
    }

    const auto* b = reinterpret_cast<const uint8_t*>(all.constData());
    // Binary frames (RTU, boot loader) first: each frame must carry a right
    // checksum, since nothing else marks where one ends.
    int found = 0;
    {
        // `loose` is the start of the current run of bytes that fit no frame, or -1 outside such a
        // run. The scan moves on by one byte after a miss and by a whole frame after a hit. With
        // 10 bytes and an 8-byte frame at offset 1, the rows are bytes 0, 1 to 8, and 9.
        int pos = 0, loose = -1;
        while (pos < n) {
            const int len = ValidFrameAt(b + pos, n - pos, chunk.direction);
            if (len == 0) {
                if (loose < 0)
                    loose = pos;
                ++pos;
                continue;
            }
            if (loose >= 0)
                piece(loose, pos, QStringLiteral("bytes before a frame"));
            loose = -1;
            piece(pos, pos + len, {});
            ++found;
            pos += len;
        }
        if (loose >= 0)
            piece(loose, n, QStringLiteral("bytes after the frame"));
    }
    if (found > 0)
        return finish();
    // With no frame found, the scan has added one loose row for the whole chunk. It must go, or
    // the bytes would be listed twice.
    rows.clear();

    if (all.contains(':')) {
        // ASCII: the links' own assembler delimits the frames, so a row is
        // what the link took as a frame and nothing else.
        ReplyAssembler assembler(Framing::Ascii);
        assembler.feed(all);
        int pos = 0;
        // Takes steps from next() until more bytes are wanted, then switches to silence() for the
        // remainder. NeedMore after that switch ends the loop; without this test it would never
        // stop on a rest that yields nothing. `pos` adds up the sizes handed out, which places
        // each step within the chunk.
        for (bool silent = false;;) {
            const AssembledFrame step = silent ? assembler.silence() : assembler.next();
            if (step.status == AssembledFrame::NeedMore) {
                if (silent || assembler.buffered() == 0)
                    break;
                silent = true;  // the chunk is all there is: judge the rest
                continue;
            }
            const int len = int(step.frame.size());
            QString reason;
            if (step.status == AssembledFrame::Noise) {
                // Noise that starts with ':' is a frame that was never completed. `silent` tells
                // the two cases apart: the chunk ran out, or another ':' came first.
                if (step.frame.startsWith(':'))
                    reason = silent ? QStringLiteral("cut frame (no CR LF)")
                                    : QStringLiteral("cut frame (a new frame begins before its CR LF)");
                else if (pos + len < n && all[pos + len] == ':')
                    reason = QStringLiteral("bytes before a frame");
                else
                    reason = QStringLiteral("bytes after the frame");
                // The length limit is the more exact cause, so it replaces the reason chosen by
                // position.
                if (step.why == QStringLiteral("longer than any frame"))
                    reason = step.why;
            }
            piece(pos, pos + len, reason);
            pos += len;
        }
        return finish();
    }

    // No frame with a right checksum: a whole reply of the length its header
    // announces is still a frame (with a wrong CRC); anything else is not.
    const int len = RtuLength(b, n, chunk.direction);
    // The row gets no reason, so decode() treats it as a frame and reports the wrong CRC itself.
    if (len == n && n >= 4)
        piece(0, n, {});
    else if (n < 4)
        piece(0, n, QStringLiteral("too short for a frame"));
    else
        piece(0, n, QStringLiteral("no frame with a right checksum (another baud or framing?)"));
    return finish();
}

// Gives the address as "1001H", followed by the name in brackets when the lookup has one.
// `decimals` becomes -1 when there is no lookup, and ScaledText() then prints a plain integer.
QString FrameDecoder::registerText(const FrameRecord& r, int station, int reg, int* decimals) const
{
    QString text = Hex4(reg) + u'H';
    if (decimals)
        *decimals = -1;
    if (!m_names)
        return text;
    // The family the sender asked wins: a broadcast has no station whose
    // identification would tell.
    const int link = LinkIndex(r.link);
    // Without a family in the record, the one stored by the last identification reply of this
    // station on this link is used. Each link has 256 slots: link 1, station 5 is slot 261. The
    // range test also covers a station of -1.
    const Family model = r.model != Family::None ? r.model
                         : station >= 0 && station < 256 ? m_models[link * 256 + station] : Family::None;
    const RegisterInfo info = m_names(model, reg);
    if (!info.name.isEmpty())
        text += QStringLiteral(" (") + info.name + u')';
    if (decimals)
        *decimals = info.decimals;
    return text;
}

// Serves ASCII and RTU alike, as both carry the same body once the checksum is off. A case that
// finds an unexpected length leaves the switch with `break` and ends at the general text at the
// bottom, so `meaning` is filled on every path.
void FrameDecoder::decodeModbus(const FrameRecord& r, const uint8_t* b, int n, DecodedFrame& d)
{
    // b: station, function, data ... without the checksum.
    if (n < 1) {
        d.meaning = QStringLiteral("empty frame");
        return;
    }
    d.station = b[0];
    if (n < 2) {
        d.meaning = QStringLiteral("station only");
        return;
    }
    const int fn = b[1];
    d.function = fn;
    const uint8_t* p = b + 2;
    const int len = n - 2;
    const int link = LinkIndex(r.link);
    const bool request = r.direction == FrameDirection::ToControllers;
    // Station 0 addresses all controllers, and only in a request; in a reply the number is shown
    // without this word.
    const QString broadcast = request && d.station == 0 ? QStringLiteral("broadcast ") : QString();

    // A reply with the top bit of the function set is an exception: 83 02 refuses function 03 with
    // code 02. The bit is masked off to name the function that was asked for.
    if (!request && (fn & 0x80)) {
        d.severity = FrameSeverity::Exception;
        const int code = len >= 1 ? p[0] : -1;
        const QString name = ExceptionName(code);
        // Named as the links name the outcome ("exception 02").
        d.meaning = (code < 0 ? QStringLiteral("exception (no code)") : OutcomeName(ReplyOutcome::Exception, code))
            + (name.isEmpty() ? QString() : u' ' + name) + QStringLiteral(" to function ") + Hex2(fn & 0x7F);
        return;
    }
    switch (fn) {
    case 0x03:
    case 0x67: {
        const QString verb = fn == 0x03 ? QStringLiteral("read ") : QStringLiteral("identify ");
        if (request) {
            // A request holds the first register and the number of words, two bytes each.
            if (len != 4)
                break;
            d.meaning = broadcast + verb + registerText(r, d.station, Word(p)) + QStringLiteral(" ×")
                + QString::number(Word(p + 2));
            return;
        }
        // The byte count must match the data that follows and be even, since the loop below reads
        // whole words and trusts the count for its bound.
        if (len < 1 || p[0] != len - 1 || (p[0] & 1)) {
            d.meaning = QStringLiteral("reply with byte count %1 for %2 data bytes").arg(len >= 1 ? p[0] : 0).arg(len - 1);
            return;
        }
        const int words = p[0] / 2;
        QString values;
        for (int i = 0; i < words; ++i)
            values += u' ' + Hex4(Word(p + 1 + 2 * i));
        // A first word of 2 marks the reply that names the family. The low byte of the second word
        // counts from 'A', so 6 gives 'G', which is KX3. Other replies to this function are listed
        // as plain words.
        if (fn == 0x67 && words >= 2 && Word(p + 1) == 2) {
            const int model = Word(p + 3) & 0xFF;
            const int letter = 'A' + model;
            const Family family = FamilyFromLetter(letter);
            // Kept for registerText(), so that later frames of this station get the register names
            // of its family.
            if (d.station >= 0 && d.station < 256)
                m_models[link * 256 + d.station] = family;
            d.meaning = QStringLiteral("identification: ") + FamilyName(family);
            // The high byte is printed in decimal and the low byte as two hex digits: 0123 gives
            // "V1.23".
            if (words >= 3) {
                const int v = Word(p + 5);
                d.meaning += QStringLiteral(" V%1.%2").arg(v >> 8).arg(Hex2(v));
            }
            return;
        }
        d.meaning = QStringLiteral("reply %1 word%2:").arg(words).arg(words == 1 ? "" : "s") + values;
        return;
    }
    case 0x06: {
        // Request and echo have the same layout, register and value, so one branch handles both
        // and only the verb differs.
        if (len != 4)
            break;
        int decimals = -1;
        const QString reg = registerText(r, d.station, Word(p), &decimals);
        const int v = Word(p + 2);
        QString value = QStringLiteral("0x") + Hex4(v);
        // The raw word is followed by its scaled reading: 00FA with one decimal becomes "0x00FA
        // (25.0)".
        value += QStringLiteral(" (") + ScaledText(v, decimals) + u')';
        d.meaning = (request ? broadcast + QStringLiteral("write ") : QStringLiteral("echo write ")) + reg
            + QStringLiteral(" = ") + value;
        return;
    }
    case 0x10: {
        if (len < 4)
            break;
        const QString reg = registerText(r, d.station, Word(p));
        const int count = Word(p + 2);
        // The reply repeats just the register and the count; the written values are in the
        // request.
        if (!request) {
            d.meaning = QStringLiteral("wrote ") + reg + QStringLiteral(" ×") + QString::number(count);
            return;
        }
        QString values;
        // p[4] is the byte count and the data starts at p[5]. The test against `len` stops at the
        // last whole word present when the count promises more than the frame holds. Two words
        // need 9 bytes here: for i = 1 the last index read is 8.
        for (int i = 0; i < count && 5 + 2 * i + 1 < len; ++i)
            values += u' ' + Hex4(Word(p + 5 + 2 * i));
        d.meaning = broadcast + QStringLiteral("write ") + reg + QStringLiteral(" ×") + QString::number(count)
            + u':' + values;
        return;
    }
    default:
        break;
    }
    d.meaning = QStringLiteral("function %1, %2 data byte%3").arg(Hex2(fn)).arg(len).arg(len == 1 ? "" : "s");
}

// Relies on decode() having passed BootSumRight(), which proves n >= 4 and that the length byte
// equals n - 4. The parameters can therefore be read without a further check against the frame's
// end.
void FrameDecoder::decodeBoot(const FrameRecord& r, const uint8_t* b, int n, DecodedFrame& d)
{
    // 01, command, L, L parameter bytes, sum.
    d.function = b[1];
    const uint8_t* p = b + 3;
    const int len = n - 4;
    const bool request = r.direction == FrameDirection::ToControllers;
    QString what;
    switch (b[1]) {
    case 0x01:
        // The parameters are the data count, then the address with its high byte first: 10 80 00
        // reads as "8000H, 16 data bytes".
        what = request && len >= 3
            ? QStringLiteral("write record %1%2H, %3 data bytes").arg(Hex2(p[1]), Hex2(p[2])).arg(p[0])
            : QStringLiteral("record written");
        break;
    case 0x03: what = request ? QStringLiteral("erase") : QStringLiteral("erased"); break;
    case 0x05: what = request ? QStringLiteral("read option bytes") : QStringLiteral("option bytes"); break;
    case 0x06:
        // The checksum comes low byte first, unlike the record address: 34 12 is shown as 1234.
        what = request && len >= 2 ? QStringLiteral("verify checksum %1").arg(Hex4(p[1] << 8 | p[0]))
                                   : QStringLiteral("verified");
        break;
    case 0x07: what = request ? QStringLiteral("finish erase") : QStringLiteral("erase finished"); break;
    default: what = QStringLiteral("command %1").arg(Hex2(b[1])); break;
    }
    d.meaning = QStringLiteral("boot loader: ") + what;
    // Requests 01 and 06 are left out because their text above already carries the parameters; for
    // other requests and for replies the raw bytes are listed.
    if (!request || (b[1] != 0x01 && b[1] != 0x06)) {
        QString params;
        for (int i = 0; i < len; ++i)
            params += u' ' + Hex2(p[i]);
        if (!params.isEmpty())
            d.meaning += (request ? QStringLiteral(",") : QStringLiteral(":")) + params;
    }
}

// Sorts a record by its bytes: a piece with a reason is unframed, no bytes means no reply, a
// leading ':' means ASCII, and the rest is RTU or boot loader. The first two return early, before
// any checksum is looked at. Not a pure function, since an identification reply updates m_models.
DecodedFrame FrameDecoder::decode(const FrameRecord& r)
{
    DecodedFrame d;
    const QByteArray& bytes = r.bytes;
    const int n = int(bytes.size());
    if (!r.unframedReason.isEmpty()) {
        d.kind = FrameKind::Unframed;
        d.severity = FrameSeverity::Failure;
        d.meaning = QStringLiteral("unframed bytes: ") + r.unframedReason;
        return d;
    }
    if (n == 0) {
        d.kind = FrameKind::NoReply;
        d.meaning = r.direction == FrameDirection::FromControllers ? QStringLiteral("no reply")
                                                                   : QStringLiteral("empty block");
        // Silence alone is not a failure; it becomes one only when the link reported an error with
        // it.
        if (!r.error.isEmpty())
            d.severity = FrameSeverity::Failure;
        return d;
    }
    const auto* raw = reinterpret_cast<const uint8_t*>(bytes.constData());
    if (raw[0] == ':') {
        d.kind = FrameKind::Ascii;
        QByteArray text = bytes.mid(1);
        while (text.endsWith('\n') || text.endsWith('\r'))
            text.chop(1);
        // Hex digits must come in pairs, with at least one pair. Both letter cases are accepted,
        // and so is a missing CR LF, which is noted in the meaning further down.
        bool hex = text.size() >= 2 && text.size() % 2 == 0;
        for (char c : text)
            hex = hex && ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'));
        if (!hex) {
            d.check = FrameCheck::Wrong;
            d.station = FrameAddress(bytes);
            d.meaning = QStringLiteral("not a hex frame");
        } else {
            const QByteArray body = QByteArray::fromHex(text);
            const auto* b = reinterpret_cast<const uint8_t*>(body.constData());
            // The LRC byte is part of this sum, so a right frame adds up to 0 in 8 bits: 01 + 03 +
            // FC = 100 hex.
            uint8_t sum = 0;
            for (char c : body)
                sum = uint8_t(sum + uint8_t(c));
            d.check = sum == 0 && body.size() >= 2 ? FrameCheck::Right : FrameCheck::Wrong;
            // One byte less, to leave out the LRC. The hex test above guarantees at least one
            // byte, so the length cannot go below 0.
            decodeModbus(r, b, int(body.size()) - 1, d);
            if (!bytes.endsWith("\r\n"))
                d.meaning += QStringLiteral(" (no CR LF)");
        }
    } else if (RtuCrcRight(raw, n) || !BootSumRight(raw, n)) {
        // A right CRC wins over a right boot sum, and bytes where neither fits are also shown as
        // RTU, with the CRC marked wrong. Boot loader is left for bytes whose sum alone is right.
        d.kind = FrameKind::Rtu;
        d.check = RtuCrcRight(raw, n) ? FrameCheck::Right : FrameCheck::Wrong;
        // Below 4 bytes there is no room for a CRC, so nothing is cut off and whatever is there
        // gets decoded.
        decodeModbus(r, raw, n >= 4 ? n - 2 : n, d);
    } else {
        d.kind = FrameKind::BootLoader;
        d.check = FrameCheck::Right;
        decodeBoot(r, raw, n, d);
    }
    // Comes after the decoding so that it overrides the severity set there: an exception reply
    // with a wrong checksum counts as a failure.
    if (d.check == FrameCheck::Wrong || !r.error.isEmpty())
        d.severity = FrameSeverity::Failure;
    return d;
}

QString FrameDecoder::TraceLine(const FrameRecord& r, const DecodedFrame& d)
{
    QString line;
    line.reserve(64 + 4 * int(r.bytes.size()));
    line += TimeText(r.atMs);
    if (r.link != TrafficLink::None)
        line += u' ' + LinkName(r.link);
    line += r.direction == FrameDirection::ToControllers ? QStringLiteral(" -> ") : QStringLiteral(" <- ");
    // Unframed bytes and missing replies have no address to show. The '?' is padded to three
    // places like a number, which keeps the columns aligned.
    const int address = d.kind == FrameKind::Unframed || d.kind == FrameKind::NoReply ? -1 : d.station;
    line += address < 0 ? QStringLiteral("  ?") : QStringLiteral("%1").arg(address, 3);
    if (!r.bytes.isEmpty())
        line += u' ' + QString::fromLatin1(r.bytes.toHex(' ').toUpper());
    if (d.kind == FrameKind::Ascii)
        line += QStringLiteral("  \"") + AsciiText(r.bytes) + u'"';
    if (!d.meaning.isEmpty())
        line += QStringLiteral(" | ") + d.meaning;
    const QString check = d.checkText();
    if (!check.isEmpty())
        line += QStringLiteral(" | ") + check;
    if (!r.error.isEmpty())
        line += QStringLiteral("  !! ") + r.error.trimmed();
    return line;
}

QString FrameDecoder::CsvHeader()
{
    // CsvLine() writes its fields in exactly this order; a column added or moved here must change
    // there as well.
    return QStringLiteral("time,since_previous_ms,link,direction,station,function,meaning,check,error,hex,text");
}

QString FrameDecoder::CsvLine(const FrameRecord& r, const DecodedFrame& d, qint64 sincePrevMs)
{
    QStringList f;
    // A negative interval, station or function gives an empty cell, so the number of columns stays
    // the same. Only the meaning, the error and the ASCII text go through CsvField(); the other
    // cells are digits, hex or fixed words without commas or quotes.
    f << TimeText(r.atMs) << (sincePrevMs < 0 ? QString() : QString::number(sincePrevMs)) << LinkName(r.link)
      << (r.direction == FrameDirection::ToControllers ? QStringLiteral("sent") : QStringLiteral("received"))
      << (d.station < 0 ? QString() : QString::number(d.station))
      << (d.function < 0 ? QString() : Hex2(d.function)) << CsvField(d.meaning) << d.checkText()
      << CsvField(r.error.trimmed()) << QString::fromLatin1(r.bytes.toHex(' ').toUpper())
      << (d.kind == FrameKind::Ascii ? CsvField(AsciiText(r.bytes)) : QString());
    return f.join(u',');
}

}  // namespace kx
