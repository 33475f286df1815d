#include "Commands.h"
#include "Operands.h"

#include "tester/TesterComposer.h"
#include "codec/FrameCodec.h"

#include <cstdio>

namespace kx::cli {

namespace {
// The index is the value stored in TesterFields::command, so the order must follow the composer's
// command numbers.
const char* const kCommandNames[TesterComposer::CommandCount] = {
    "read", "write", "write-multi", "read-bits", "write-bit", "user",
};

// The tester's fields take up to `width` hex characters, typed in any case.
bool HexField(const QString& text, int width)
{
    // An empty result from PadHexField counts as a refusal; the padded text itself is dropped and
    // the field is passed on as typed.
    return !text.isEmpty() && text.size() <= width && !PadHexField(text, width).isEmpty();
}
}  // namespace

int RunCompose(const QStringList& args)
{
    bool rtu = false;
    QString userCmd;
    QStringList pos;
    for (int i = 0; i < args.size(); ++i) {
        if (TakeEndOfOptions(args, i, pos))
            break;
        const QString& a = args[i];
        if (a == QLatin1String("--rtu")) {
            rtu = true;
        } else if (a == QLatin1String("--user-cmd")) {
            if (++i >= args.size())
                return UsageError("compose", QStringLiteral("--user-cmd needs a function code"));
            userCmd = args[i].toUpper();
        } else if (a.startsWith(QLatin1String("--"))) {
            return UsageError("compose", QStringLiteral("unknown option %1").arg(a));
        } else {
            pos << a;
        }
    }
    for (QString& p : pos)
        p = p.toUpper();
    if (pos.size() < 3)
        return UsageError("compose", QStringLiteral("ADDRESS, COMMAND and FUNCADDR are required"));

    TesterFields f;
    f.address = pos[0];
    const QString name = pos[1].toLower();
    for (int i = 0; i < TesterComposer::CommandCount; ++i)
        if (name == QLatin1String(kCommandNames[i]))
            f.command = i;
    if (f.command == CmdNone)
        return UsageError("compose", QStringLiteral("unknown COMMAND '%1'").arg(pos[1]));
    f.funcAddr = pos[2];
    const TesterCommandInfo& info = TesterComposer::Info(f.command);

    if (!HexField(f.address, 2))
        return UsageError("compose", QStringLiteral("ADDRESS '%1' is not 1 or 2 hex digits").arg(f.address));
    if (!HexField(f.funcAddr, 4))
        return UsageError("compose", QStringLiteral("FUNCADDR '%1' is not 1 to 4 hex digits").arg(f.funcAddr));
    if (f.command == CmdUserDefine) {
        if (userCmd.isEmpty())
            userCmd = QStringLiteral("03");
        if (!HexField(userCmd, 2))
            return UsageError("compose", QStringLiteral("--user-cmd '%1' is not 1 or 2 hex digits").arg(userCmd));
        f.userCmd = userCmd;
    } else if (!userCmd.isEmpty()) {
        return UsageError("compose", QStringLiteral("--user-cmd only goes with the user command"));
    }

    int next = 3;
    if (info.dataLenShown) {
        if (next >= pos.size())
            return UsageError("compose", QStringLiteral("%1 is required").arg(info.dataLenCaption));
        f.dataLen = pos[next++];
        const bool anyContent = f.command == CmdWriteBit;  // "0" clears, anything else sets
        if (f.dataLen.size() > info.dataLenMax || (!anyContent && !HexField(f.dataLen, info.dataLenMax)))
            return UsageError("compose", QStringLiteral("%1 '%2' is not 1 to %3 hex digits")
                                             .arg(info.dataLenCaption, f.dataLen)
                                             .arg(info.dataLenMax));
    }
    const QStringList data = pos.mid(next);
    if (!info.multiDataShown && !data.isEmpty())
        return UsageError("compose", QStringLiteral("unexpected argument '%1'").arg(data.first()));
    if (info.multiDataShown && data.isEmpty())
        return UsageError("compose", QStringLiteral("at least one DATA word is required"));
    if (data.size() > 8)
        return UsageError("compose", QStringLiteral("at most 8 DATA words"));
    for (int i = 0; i < data.size(); ++i) {
        if (!HexField(data[i], 4))
            return UsageError("compose", QStringLiteral("DATA '%1' is not 1 to 4 hex digits").arg(data[i]));
        f.data[i] = data[i];
    }

    const TesterFrame frame = TesterComposer::Compose(f, rtu);
    if (frame.status == TesterFrame::WordCountError)
        return UsageError("compose", frame.error);
    if (frame.status != TesterFrame::Composed)
        return UsageError("compose", QStringLiteral("incomplete request"));
    std::printf("%s\n%s\n", qPrintable(frame.sendText), qPrintable(frame.checksum));
    return ExitOk;
}

}  // namespace kx::cli
