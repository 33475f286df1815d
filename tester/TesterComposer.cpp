/*
 * Turns the tester's typed fields into the text of one ASCII or RTU frame. Compose first checks
 * that the fields the command needs are filled, then appends them as hex behind a ':', and Finish
 * swaps in the RTU blank where needed and adds the checksum. A field that is not valid hex ends
 * the text early, without a checksum. SendTextProblem works apart from this, on a finished text
 * that may have been edited by hand. Nothing is kept between calls except the constant command
 * table.
 */
#include "TesterComposer.h"

#include "codec/FrameCodec.h"
#include "codec/Messages.h"

#include <cctype>

namespace kx {

// The rows are indexed by TesterCommand, so their order must follow the enum. An index outside the
// table, such as the -1 of a command box with no choice, gets an entry with empty texts and
// nothing shown.
const TesterCommandInfo& TesterComposer::Info(int command)
{
    static const TesterCommandInfo kInfo[CommandCount] = {
        {QStringLiteral("Read Register"), QStringLiteral("03"), msg::TxtWordCount, 1, false, true},
        {QStringLiteral("Write One Word"), QStringLiteral("06"), msg::TxtWriteData, 4, false, true},
        {QStringLiteral("Write Multi-Words"), QStringLiteral("10"), msg::TxtWordCount, 1, true, true},
        {QStringLiteral("Read Bits"), QStringLiteral("02"), msg::TxtBitCount, 2, false, true},
        {QStringLiteral("Write Bit"), QStringLiteral("05"), msg::TxtContent, 1, false, true},
        {QStringLiteral("User Define"), QString(), msg::TxtData, 1, true, false},
    };
    static const TesterCommandInfo kNone {};
    return command >= 0 && command < CommandCount ? kInfo[command] : kNone;
}

QString TesterComposer::DataWord(const QString& boxText)
{
    return boxText.isEmpty() ? QString() : PadHexField(boxText, 4);
}

QString TesterComposer::WordCountErrorText(const QString& dataLen)
{
    return QStringLiteral("'%1' is not a word count: type a decimal number").arg(dataLen);
}

QString TesterComposer::SendTextProblem(const QString& text, bool rtuMode)
{
    if (!rtuMode || text.isEmpty())
        return {};
    // No digits at all also fails, so a lone blank is refused. The 0x80 test comes before
    // isxdigit, which is undefined for negative char values.
    const auto hexPairs = [](QStringView digits) {
        if (digits.isEmpty() || digits.size() % 2 != 0)
            return false;
        for (QChar c : digits)
            if (c.unicode() >= 0x80 || isxdigit(c.toLatin1()) == 0)
                return false;
        return true;
    };
    if (text[0] == u' ' && hexPairs(QStringView(text).mid(1)))
        return {};
    // The usual slip is the missing blank: show the user's own frame with it.
    const QString example = hexPairs(text) ? QLatin1Char(' ') + text : QStringLiteral(" 010347000002D0BF");
    // Both texts go into one arg() call, so a "%2" typed by the user is not taken for a
    // placeholder.
    return QStringLiteral("'%1' does not split into whole bytes: an RTU frame is a blank followed by pairs "
                          "of hex digits, such as '%2'")
        .arg(text, example);
}

namespace {
// Appends a hex field; false (frame ends here) when it is not valid hex.
bool AppendHex(QString& text, const QString& field, int width)
{
    const QString padded = PadHexField(field, width);
    if (padded.isEmpty())
        return false;
    text += padded;
    return true;
}

// The text must hold at least its start character, as text[0] is overwritten for RTU.
void Finish(TesterFrame& out, QString text, bool complete, bool rtuMode)
{
    out.status = TesterFrame::Composed;
    if (rtuMode)
        text[0] = u' ';
    if (!complete) {
        out.sendText = text;
        return;
    }
    if (!rtuMode) {
        out.checksum = ByteToHex(AsciiLrc(text, int(text.size())));
        out.sendText = text + out.checksum;
        return;
    }
    // The CRC goes out low byte first: 0xBFD0 is written as "D0BF".
    const uint16_t crc = Crc16(HexFrameToBytes(text));
    out.checksum = ByteToHex(crc & 0xFF) + ByteToHex(crc >> 8);
    out.sendText = text + out.checksum;
}
}  // namespace

TesterFrame TesterComposer::Compose(const TesterFields& f, bool rtuMode)
{
    TesterFrame out;
    const int cmd = f.command;
    if (f.address.isEmpty() || cmd < 0 || cmd >= CommandCount || f.funcAddr.isEmpty())
        return out;
    const QString firstWord = DataWord(f.data[0]);
    // The first word is also empty when its box is not valid hex, so these two commands then leave
    // the shown frame alone.
    if ((cmd == CmdWriteMultiWords || cmd == CmdUserDefine) && firstWord.isEmpty())
        return out;
    if (cmd != CmdUserDefine && f.dataLen.isEmpty())
        return out;

    // The word count must be a number before anything is shown.
    int words = 0;
    if (cmd == CmdWriteMultiWords) {
        bool ok = false;
        words = f.dataLen.toInt(&ok, 10);
        if (!ok || words < 0) {
            out.status = TesterFrame::WordCountError;
            out.error = WordCountErrorText(f.dataLen);
            return out;
        }
        // The data array has eight words, and the loop below indexes it up to this count.
        words = std::min(words, 8);
    }

    // Address "1", Read Register, "4700" and "2" build ":01", "03", "4700", "0002" in turn, before
    // the checksum.
    QString text = QStringLiteral(":");
    auto done = [&](bool complete) {
        Finish(out, text, complete, rtuMode);
        return out;
    };
    if (!AppendHex(text, f.address, 2))
        return done(false);
    if (cmd == CmdUserDefine) {
        if (!AppendHex(text, f.userCmd, 2))
            return done(false);
    } else {
        text += Info(cmd).functionCode;
    }
    if (!AppendHex(text, f.funcAddr, 4))
        return done(false);

    if (cmd == CmdWriteBit) {
        // Only the exact text "0" switches the bit off; anything else gives FF00.
        text += f.dataLen == QLatin1String("0") ? QStringLiteral("0000") : QStringLiteral("FF00");
    } else if (cmd != CmdUserDefine) {
        if (!AppendHex(text, f.dataLen, 4))
            return done(false);
    }

    if (cmd == CmdWriteMultiWords) {
        // The byte count is two per word, so 3 words give "06". An empty box within the count is
        // sent as 0000.
        text += ByteToHex(2 * words);
        for (int i = 0; i < words; ++i) {
            if (f.data[i].isEmpty())
                text += QStringLiteral("0000");
            else if (!AppendHex(text, f.data[i], 4))
                return done(false);
        }
    } else if (cmd == CmdUserDefine) {
        // The first empty box ends the data: "1", "", "2" sends only 0001.
        for (int i = 0; i < 8 && !f.data[i].isEmpty(); ++i)
            if (!AppendHex(text, f.data[i], 4))
                return done(false);
    }
    return done(true);
}

}  // namespace kx
