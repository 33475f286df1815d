/*
 * Checks how the tester's input boxes become the text of a Modbus frame, and which edited texts
 * may be sent. Compose() gets a set of fields plus the RTU flag, and the tests compare its status,
 * text and checksum with fixed strings. ASCII texts start with a colon and RTU texts with a blank.
 * SendTextProblem() works on the finished text alone and returns an empty string when there is
 * nothing to object to.
 */
#include "tester/TesterComposer.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace kx;

namespace {
// Builds the fields as a user would type them, unpadded. Data boxes that are not given stay empty,
// and Compose() treats an empty box differently from a typed 0.
TesterFields Fields(QString addr, int cmd, QString func, QString dataLen, std::array<QString, 8> data = {})
{
    TesterFields f;
    f.address = addr;
    f.command = cmd;
    f.funcAddr = func;
    f.dataLen = dataLen;
    f.data = data;
    return f;
}
}  // namespace

// Expected checksums were worked out independently of the codec.
TEST(TesterComposer, FramesAndChecksums)
{
    struct Case {
        const char* name;
        TesterFields fields;
        bool rtu;
        const char* send;
        const char* sum;
    } cases[] = {
        {"read ascii", Fields("01", CmdReadRegister, "4700", "2"), false, ":010347000002B3", "B3"},
        {"read rtu", Fields("01", CmdReadRegister, "4700", "2"), true, " 010347000002D0BF", "D0BF"},
        {"short fields are padded", Fields("1", CmdReadRegister, "4700", "2"), false, ":010347000002B3", "B3"},
        {"write one word", Fields("01", CmdWriteOneWord, "1", "1F4"), false, ":0106000101F403", "03"},
        {"write bit 0", Fields("01", CmdWriteBit, "10", "0"), false, ":010500100000EA", "EA"},
        {"write bit 5", Fields("01", CmdWriteBit, "10", "5"), false, ":01050010FF00EB", "EB"},
        {"write bit 1", Fields("01", CmdWriteBit, "10", "1"), false, ":01050010FF00EB", "EB"},
        {"write bit F rtu", Fields("01", CmdWriteBit, "10", "F"), true, " 01050010FF008DFF", "8DFF"},
        {"read bits count 10", Fields("01", CmdReadBits, "0", "10"), false, ":010200000010ED", "ED"},
        {"multi count 3, only Edit1", Fields("01", CmdWriteMultiWords, "4700", "3", {"1234"}), false,
         ":0110470000030612340000000059", "59"},
        {"multi count 3 rtu", Fields("01", CmdWriteMultiWords, "4700", "3", {"1234"}), true,
         " 011047000003061234000000001B83", "1B83"},
        {"multi count 9 sends 8 words, byte count 10",
         Fields("01", CmdWriteMultiWords, "4700", "9",
                {"1111", "2222", "3333", "4444", "5555", "6666", "7777", "8888"}),
         false, ":0110470000091011112222333344445555666677778888C7", "C7"},
    };
    // The ASCII sum is the two's complement of the byte sum: 01+03+47+00+00+02 is 4D, and 100-4D
    // gives B3. Writing a bit sends 0000 for the digit 0 and FF00 for the other digits tried here,
    // so 5, 1 and F all switch it on. The count of a bit read is taken as hex: 10 goes out as
    // 0010.
    for (const Case& c : cases) {
        const TesterFrame f = TesterComposer::Compose(c.fields, c.rtu);
        EXPECT_EQ(f.status, TesterFrame::Composed) << c.name;
        EXPECT_EQ(f.sendText, QString::fromLatin1(c.send)) << c.name;
        EXPECT_EQ(f.checksum, QString::fromLatin1(c.sum)) << c.name;
    }
}

// A user-defined command has no length field to go by: dataLen is empty here, and the filled data
// boxes alone decide how many words follow the address.
TEST(TesterComposer, UserDefineTakesWordsUpToTheFirstEmptyBox)
{
    TesterFields f = Fields("01", CmdUserDefine, "4700", "");
    f.userCmd = "3";
    f.data = {"2"};
    // One word 0002 gives the worked "Read Register" frame.
    EXPECT_EQ(TesterComposer::Compose(f, false).sendText, ":010347000002B3");

    // The extra word 0000 adds nothing to the byte sum, so the checksum is still B3.
    f.data = {"0", "2", "", "5"};  // the box after the gap is not sent
    const TesterFrame two = TesterComposer::Compose(f, false);
    EXPECT_EQ(two.sendText, ":0103470000000002B3");

    // An empty first box leaves no words at all, so nothing is composed even though the second box
    // is filled.
    f.data = {"", "2"};
    EXPECT_EQ(TesterComposer::Compose(f, false).status, TesterFrame::Unchanged);
}

TEST(TesterComposer, MissingFieldsLeaveTheFrameAlone)
{
    const TesterFields cases[] = {
        Fields("", CmdReadRegister, "4700", "2"),
        Fields("01", CmdNone, "4700", "2"),
        Fields("01", CmdReadRegister, "", "2"),
        Fields("01", CmdReadRegister, "4700", ""),
        Fields("01", CmdWriteMultiWords, "4700", "3"),  // no first data word
    };
    // Unchanged is a result of its own, neither an error nor an empty frame: it tells the caller
    // to keep the text it already has.
    for (const TesterFields& f : cases)
        EXPECT_EQ(TesterComposer::Compose(f, false).status, TesterFrame::Unchanged);
}

// A is a good hex digit, yet the word count of a multiple write is read as decimal. The error
// quotes the typed text so the user can find the box.
TEST(TesterComposer, WordCountMustBeDecimal)
{
    const TesterFrame f = TesterComposer::Compose(Fields("01", CmdWriteMultiWords, "4700", "A", {"1"}), false);
    EXPECT_EQ(f.status, TesterFrame::WordCountError);
    EXPECT_TRUE(f.sendText.isEmpty());
    EXPECT_TRUE(f.error.contains("'A'"));
}

TEST(TesterComposer, InvalidHexEndsTheFrameWithoutChecksum)
{
    struct Case { TesterFields fields; bool rtu; const char* send; } cases[] = {
        {Fields("0G", CmdReadRegister, "4700", "2"), false, ":"},
        {Fields("01", CmdReadRegister, "47G0", "2"), false, ":0103"},
        {Fields("01", CmdReadRegister, "47G0", "2"), true, " 0103"},
        {Fields("01", CmdReadRegister, "4700", "X"), false, ":01034700"},
        {Fields("01", CmdWriteMultiWords, "4700", "3", {"1", "ZZ"}), false, ":011047000003060001"},
    };
    for (const auto& c : cases) {
        // Fields are appended in frame order until one fails to parse, and what came before it
        // stays. With 47G0 as the address, 01 and 03 are already in the text, hence :0103. In the
        // last case the count 0003, the byte count 06 and the first word 0001 precede the bad ZZ.
        // The status is still Composed, so the empty checksum is the only sign of the early end.
        const TesterFrame f = TesterComposer::Compose(c.fields, c.rtu);
        EXPECT_EQ(f.status, TesterFrame::Composed) << c.send;
        EXPECT_EQ(f.sendText, QString::fromLatin1(c.send));
        EXPECT_TRUE(f.checksum.isEmpty()) << c.send;
    }
}

// An RTU text goes out as the bytes its hex pairs spell; any text that does
// not cut into whole bytes after its blank is refused, naming the form.
TEST(TesterComposer, RtuTextMustSplitIntoWholeBytes)
{
    struct Case {
        const char* text;
        bool rtu;
        bool sendable;
    } cases[] = {
        {" 010347000002D0BF", true, true},
        {" 01", true, true},
        {"01034700000190BE", true, false},  // no blank: every byte would be off by a digit
        {" 0103470000019", true, false},    // half a byte at the end
        {":010347000002D0BF", true, false},
        {" 0103 4700", true, false},
        {" 01G3", true, false},
        {" ", true, false},
        {"", true, true},                   // nothing to send: refused elsewhere
        {"01034700000190BE", false, true},  // ASCII text goes out as typed
    };
    for (const Case& c : cases) {
        // An empty answer means the text may go out. This is a check of form only: the text 01
        // after a blank passes, although it is no complete frame.
        const QString problem = TesterComposer::SendTextProblem(QString::fromLatin1(c.text), c.rtu);
        EXPECT_EQ(problem.isEmpty(), c.sendable) << c.text;
        if (!c.sendable)
            EXPECT_TRUE(problem.contains("a blank followed by pairs of hex digits")) << problem.toStdString();
    }
    // A frame that lacks only its blank is shown back with it.
    EXPECT_TRUE(TesterComposer::SendTextProblem("01034700000190BE", true).endsWith("' 01034700000190BE'"));
}
