// Every user-visible message and caption that no window lays out.
// Blanks inside the texts are significant.
#pragma once

#include "codec/LinkTiming.h"

#include <QString>

namespace kx::msg {

// These are inline variables, so the whole program shares one object for each text. They are built
// at start-up, not at compile time; a static object elsewhere whose initialiser reads one needs
// this header included above it.
inline const QString MsgReceivedDataTimeout = QStringLiteral("Received Data Timeout !");
// Also the first part of the longer text that ComPortInUse() builds, so a change here shows in
// both.
inline const QString MsgComPortInUse = QStringLiteral("COM Port In Use !!!");
// The refusal with the window that holds the port, so that the technician
// knows which one to close.
inline QString ComPortInUse(int owner)
{
    // Each PortOwnerCode except OwnerNone has its holder here. A new code without a branch falls
    // through to nullptr, and the message then names nobody.
    const char* holder = owner == OwnerTester     ? "the tester"
                         : owner == OwnerSetup    ? "the PC port settings"
                         : owner == OwnerMonitor  ? "the monitor"
                         : owner == OwnerRecorder ? "the recorder"
                         : owner == OwnerFirmware ? "the firmware updater"
                                                  : nullptr;
    // OwnerMonitor gives "COM Port In Use !!! (held by the monitor)"; OwnerNone or an unknown
    // number gives the short text alone. QLatin1String suits the holder names because they are
    // plain ASCII.
    return holder ? MsgComPortInUse + QStringLiteral(" (held by %1)").arg(QLatin1String(holder)) : MsgComPortInUse;
}
inline const QString TxtWordCount = QStringLiteral("WORD COUNT");
inline const QString TxtWriteData = QStringLiteral("WRITE DATA");
inline const QString TxtBitCount = QStringLiteral("BIT COUNT");
inline const QString TxtContent = QStringLiteral("CONTENT");
inline const QString TxtData = QStringLiteral("DATA");
// TxtStopLink further down has the same text but is a separate constant, so rewording one leaves
// the other as it was.
inline const QString TxtStop = QStringLiteral("Stop");
inline const QString TxtRepeat = QStringLiteral("Repeat");
inline const QString TxtStart = QStringLiteral("START");
inline const QString TxtPressedStart = QStringLiteral("Pressed Start to begin detect");
inline const QString TxtCancelScan = QStringLiteral("CANCEL");
inline const QString MsgNoComPort = QStringLiteral("No COM Port Exist");
inline const QString TxtPressSet = QStringLiteral("Press SET to change KXC protocol");
inline const QString MsgCannotSave = QStringLiteral("Data can not save !!! Disc full or protected.");
// The leading blank is part of this heading and the next one; trimming it would shift the caption.
inline const QString TxtAddressHeader = QStringLiteral(" Address");
inline const QString TxtProtocolHeader = QStringLiteral(" Communicate Protocol");
inline const QString MsgChangeDataError = QStringLiteral("Data error,Fail to changed");
inline const QString MsgChangeTimeout = QStringLiteral("Timeout error,Fail to changed");
// This piece and the next two carry their own spacing. Joined with 2 and 5 they read "Estimate
// time left : 2 min,5 sec", so whoever joins them adds no blanks.
inline const QString TxtTimeLeft = QStringLiteral("Estimate time left : ");
inline const QString TxtMin = QStringLiteral(" min,");
inline const QString TxtSec = QStringLiteral(" sec");
// Ends in a blank so that a number can follow, and TxtItems begins with one: with 3 between them
// the result is "Search Completed,Found 3 items". TxtSearchAbort has the same shape and fits the
// same ending.
inline const QString TxtSearchDone = QStringLiteral("Search Completed,Found ");
inline const QString TxtSearchAbort = QStringLiteral("Search abort,Found ");
inline const QString TxtItems = QStringLiteral(" items");
inline const QString TxtChanging = QStringLiteral("KXC Protocol Changing");
inline const QString TxtChangeSuccess = QStringLiteral("SET KXC Protocol Success");
inline const QString TxtReadyToUpdate = QStringLiteral("READY TO UPDATE KXC FIRMWARE");
inline const QString TxtWaitReinit = QStringLiteral("PLEASE WAIT A FEW SECOND FOR KXC RE-INITIAL");
inline const QString TxtEnjoyFirmware = QStringLiteral("YOU CAN ENJOY THE NEW FIRMWARE NOW");
inline const QString TxtUpdateSucceeded = QStringLiteral("UPDATE SUCESSED");
inline const QString TxtRepowerFirmware = QStringLiteral("RE-POWER ON TO ENABLE NEW FIRMWARE");
inline const QString TxtRepowerSync = QStringLiteral("CONNECT KXC5000 AND RE-POWER ON TO ENABLE AUTO SYNC.");
inline const QString TxtSyncSuccess = QStringLiteral("COMMUNICATION AUTO SYNCHRONIZE SUCCESS");
inline const QString TxtChangingProtocol = QStringLiteral("CHANGING THE PROTOCOL...");
inline const QString TxtPleaseWait = QStringLiteral("PLEASE WAIT FOR A WHILE.");
// The description with its pattern in parentheses comes before the bar, and the pattern alone, in
// capitals, after it. The other filter texts below keep the same two-part form, so code that
// splits one at the bar can split them all.
inline const QString TxtFirmwareFilter = QStringLiteral("Norvik controller firmware files (*.kxf)|*.KXF");
inline const QString TxtUnknow = QStringLiteral("UnKnow");
inline const QString MsgProgramChecksum = QStringLiteral("Program checksum incorrect !");
// MsgFileContentError below has the same wording; the two are separate constants, so a change to
// the text has to be made in both.
inline const QString MsgFileDataError = QStringLiteral("File data length or content error !");
inline const QString MsgRxTimeoutError = QStringLiteral("Received data time out error");
inline const QString MsgFlashEnableFail = QStringLiteral("Enable flash function fail");
inline const QString MsgOptionByte = QStringLiteral("Option byte incorrect");
inline const QString MsgEraseFail = QStringLiteral("Erase sector fail");
inline const QString MsgWriteDataFail = QStringLiteral("Write data fail");
inline const QString MsgMemoryChecksumFail = QStringLiteral("Memory checksum fail");
inline const QString MsgRxChecksumError = QStringLiteral("Rx checksum error");
inline const QString MsgUpdateDone = QStringLiteral("Program update successed");
inline const QString TxtReadingOptionByte = QStringLiteral("Reading option byte");
inline const QString TxtEraseSector = QStringLiteral("Erase Sector 1/2");
inline const QString TxtVerifyChecksum = QStringLiteral("Verify Memory Checksum");
inline const QString TxtWriteToRom = QStringLiteral("Write Data to ROM ...");
// Begins with a blank because it is the tail of a sentence; the name of what is absent goes in
// front.
inline const QString MsgNotExist = QStringLiteral(" not exist !");
inline const QString MsgAddressNotCorrect = QStringLiteral("Address not correct");
inline const QString TxtWriteError = QStringLiteral("Write error : ");
// Unlike TxtWriteError, this one also begins with a blank, so it can follow other text directly,
// while both end in one for the detail that comes after.
inline const QString TxtReadError = QStringLiteral(" Read error : ");
// This text and the next three are padded to 17 characters before the marks, so "!!!" starts in
// the same column in a fixed-width font. ExceptionName() in the decoder strips trailing blanks and
// marks, so the padding does not reach the traffic rows; blanks between the words would.
inline const QString MsgIllegalFunction = QStringLiteral("illegal function !!!");
inline const QString MsgIllegalAddress = QStringLiteral("illegal address  !!!");
inline const QString MsgIllegalData = QStringLiteral("illegal data     !!!");
inline const QString MsgIllegalCommand = QStringLiteral("illegal command  !!!");
inline const QString MsgIllegalFrame = QStringLiteral("illegal frame !!!");
inline const QString MsgTooFewData = QStringLiteral("too few data   !!!");
inline const QString MsgTooManyData = QStringLiteral("too many data !!!");
inline const QString MsgIllegalAscii = QStringLiteral("illegal ASCII !!!");
inline const QString MsgUnknowError = QStringLiteral("Unknow Error   !!!");
// The text of an exception code a controller answers with; empty for a code
// the controllers never send.
inline QString ExceptionCodeText(int code)
{
    // The cases are decimal while the decoder prints codes in hex, so case 11 arrives as 0B and
    // reads "exception 0B illegal frame". Code 4 has its own wording here; the Modbus standard
    // uses that number for a device failure. The empty default also covers the -1 that
    // decodeModbus() passes for a reply without a code, and it makes the decoder leave the name
    // out.
    switch (code) {
    case 1: return MsgIllegalFunction;
    case 2: return MsgIllegalAddress;
    case 3: return MsgIllegalData;
    case 4: return MsgIllegalCommand;
    case 11: return MsgIllegalFrame;
    case 12: return MsgTooFewData;
    case 13: return MsgTooManyData;
    case 14: return MsgIllegalAscii;
    default: return {};
    }
}
inline const QString MsgUnknowCommand = QStringLiteral("Unknow Command   !!!");
inline const QString MsgRxChecksum = QStringLiteral("Received checksum error !!!");
inline const QString MsgRxFormat = QStringLiteral("Rcv format error !!!");
inline const QString MsgWriteCompareFail = QStringLiteral("Writing data compare fail !!!");
// The blank at the end separates the version that follows; TxtDevice below is built the same way.
inline const QString TxtFwVersion = QStringLiteral("F/W Version ");
inline const QString TxtNA = QStringLiteral("N/A");
inline const QString TxtOut1 = QStringLiteral("Out1");
inline const QString TxtOut2 = QStringLiteral("Out2");
inline const QString TxtHeatCool = QStringLiteral("Heat/Cool");
inline const QString TxtComWrite = QStringLiteral("Com.Write");
inline const QString TxtDevice = QStringLiteral("DEVICE ");
inline const QString TxtCancel = QStringLiteral("Cancel");
// A suffix with its own blank: after "DEVICE 3" it gives "DEVICE 3 (ACTIVE)".
inline const QString TxtActive = QStringLiteral(" (ACTIVE)");
inline const QString TxtConnect = QStringLiteral("Connect");
inline const QString TxtWaiting = QStringLiteral("Waiting...");
inline const QString TxtNoConnect = QStringLiteral("No connect");
inline const QString TxtInputError = QStringLiteral("Input error");
inline const QString TxtOverRange = QStringLiteral("Over range");
inline const QString TxtMemoryFail = QStringLiteral("Memory fail");
inline const QString MsgWrongModel = QStringLiteral("illegal function on wrong modle");
inline const QString MsgRestoreDefaults = QStringLiteral("Will restore default setting, continue anyway ?");
inline const QString MsgClearFactory = QStringLiteral("Will clear factory setting, continue anyway ?");
inline const QString TxtNoError = QStringLiteral("No Error");
inline const QString MsgEnableComWrite = QStringLiteral("Please enable COM write function first");
// The brackets around SV control are not ASCII. QStringLiteral stores UTF-16, so they survive only
// if the compiler reads this header in the encoding it was saved in.
inline const QString MsgSwitchSvControl = QStringLiteral("Please switch【SV control】to Const or Slope");
// The blank and colon lead into a file name, whereas the three texts below start with a blank and
// follow a name.
inline const QString MsgOverwriteFile = QStringLiteral("Over write file : ");
inline const QString MsgSaveDone = QStringLiteral(" save parameters to file done");
inline const QString MsgLoadDone = QStringLiteral(" parameters successful load");
inline const QString MsgUploadDone = QStringLiteral(" parameters successful upload into buffer");
inline const QString TxtParFilter = QStringLiteral("KX parameters backup files (*.par)|*.PAR");
inline const QString MsgSaveFail = QStringLiteral("Fail to save file");
inline const QString TxtRecFilter = QStringLiteral("KX record files (*.rec)|*.REC");
// The dollar sign in this pattern and the next is an ordinary character of the extension, not a
// placeholder.
inline const QString TxtRampFilter = QStringLiteral("KX ramp soak table files (*.r$s)|*.R$S");
inline const QString TxtMenuFilter = QStringLiteral("KX Menu setting files (*.m$s)|*.M$S");
inline const QString MsgFileOpenError = QStringLiteral("Can't perform one of the following file operations: Open, Seek, Read");
inline const QString CapFileError = QStringLiteral("File Error");
inline const QString MsgBufferReadError = QStringLiteral("Can't perform one of the following file operations: Read to Buffer");
inline const QString CapBufferError = QStringLiteral("Buffer Error");
inline const QString CapDataError = QStringLiteral("Data Error");
inline const QString MsgFileContentError = QStringLiteral("File data length or content error !");
inline const QString CapUploadDone = QStringLiteral("Upload Done");
inline const QString CapDone = QStringLiteral("Done");
inline const QString MsgModelMismatch = QStringLiteral("It is different model between buffer and download device, do you really want to process ?");
inline const QString MsgWriteAllConfirm = QStringLiteral("All device connected to the communication will be set, do you really want to process ?");
inline const QString CapModelConfirm = QStringLiteral("Model Name Confirm");
inline const QString MsgStartAcquire = QStringLiteral("Start to getting data");
inline const QString MsgEndAcquire = QStringLiteral("End of acquire data");
// The leading blank of this text and the next lets them follow other words. TraceLine() and
// CsvLine() trim the error text, so in a traffic row it would not show.
inline const QString MsgDataMismatch = QStringLiteral(" Received data does not match");
inline const QString MsgInputUnstable = QStringLiteral(" Input unstable or Device fail");
inline const QString TxtStepMax = QStringLiteral("Step Max.");
// Ends in a blank for the number or value that follows, as do the next two: "Pat. " and 4 give
// "Pat. 4". TxtLoopCount and TxtLinkPat have none and stand alone.
inline const QString TxtPat = QStringLiteral("Pat. ");
inline const QString TxtSV = QStringLiteral("SV ");
inline const QString TxtTime = QStringLiteral("Time ");
inline const QString TxtLoopCount = QStringLiteral("Loop Count");
inline const QString TxtLinkPat = QStringLiteral("Link Pat.");
inline const QString TxtReadingNow = QStringLiteral("Reading Now");
inline const QString TxtWritingNow = QStringLiteral("Writing Now");
inline const QString TxtEnd = QStringLiteral("End");
inline const QString TxtStopLink = QStringLiteral("Stop");
inline const QString TxtStepCount = QStringLiteral("Step Count");
inline const QString TxtHour = QStringLiteral("Hour");

}  // namespace kx::msg
