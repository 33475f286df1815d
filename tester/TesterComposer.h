// Builds the single-command tester's frame text and checksum from its fields.
// No widgets: the panel copies its controls into TesterFields and shows the
// result; kxctl compose does the same from its arguments.
#pragma once

#include <QString>
#include <array>

namespace kx {

// The tester's six commands, in the order of the command box.
enum TesterCommand {
    CmdNone = -1,
    CmdReadRegister = 0,
    CmdWriteOneWord = 1,
    CmdWriteMultiWords = 2,
    CmdReadBits = 3,
    CmdWriteBit = 4,
    CmdUserDefine = 5,
};

struct TesterCommandInfo {
    QString caption;        // item text of the command box
    QString functionCode;   // empty for "User Define" (taken from UserCmd)
    QString dataLenCaption; // caption of DataLenLb
    int dataLenMax;         // maximum length of SDataLen
    bool multiDataShown;    // MutiWrBox visible
    bool dataLenShown;      // SDataLen and its label visible
};

struct TesterFields {
    QString address;   // SCOMAddr
    int command = CmdNone;
    QString userCmd = QStringLiteral("03");
    QString funcAddr;  // SFunc
    QString dataLen;   // SDataLen
    // The eight data boxes as typed, by tag (Edit1, Edit2, Edit3, Edit4,
    // Edit6, Edit7, Edit5, Edit8).
    std::array<QString, 8> data;
};

struct TesterFrame {
    enum Status {
        Unchanged,      // a required field is missing: keep the frame shown
        Composed,       // sendText and checksum are the new frame
        WordCountError, // the word count is not a decimal number: keep the frame
    };
    Status status = Unchanged;
    QString sendText;  // as SendEdit shows it
    QString checksum;  // as SChkSum shows it; empty when a field was not valid hex
    QString error;     // for WordCountError
};

class TesterComposer {
public:
    static constexpr int CommandCount = 6;
    static const TesterCommandInfo& Info(int command);

    // A field that is not valid hex ends the frame before it, and then no
    // checksum is shown: a checksum over half a frame would only invite
    // sending it.
    static TesterFrame Compose(const TesterFields& fields, bool rtuMode);

    // The data word stored for a box: empty for an empty box, else the box
    // padded to four hex characters (empty again when it is not valid hex).
    static QString DataWord(const QString& boxText);

    static QString WordCountErrorText(const QString& dataLen);

    // Why a frame text cannot be sent as it stands, empty when it can. An
    // RTU text goes out as bytes: a blank, then pairs of hex digits. Cut
    // into pairs any other way, the bytes on the wire would not be the ones
    // typed (without its blank, every byte would be off by one digit).
    static QString SendTextProblem(const QString& text, bool rtuMode);
};

}  // namespace kx
