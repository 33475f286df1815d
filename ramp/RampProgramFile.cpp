/*
 * Turns a ramp/soak program into the bytes of its file and back, for both controller layouts.
 * Loading reads the bytes, recognises the layout by length and signature, decodes the fields over
 * a copy of the current program and then checks each value; a refusal at any stage hands back the
 * current program with an error text. Saving takes an image already made by toBytes, so the caller
 * runs the two in that order.
 */
#include "RampProgramFile.h"

#include "codec/AtomicFile.h"
#include "codec/SmallFile.h"
#include "codec/Messages.h"

#include <QFile>

namespace kx {

namespace {

// Four plain bytes with no closing zero, so each use passes the length 4. The casts are needed
// because 0xAA does not fit a signed char in a braced list.
const char Signature[4] = {char(0x55), char(0xAA), char(0x12), char(0x34)};

}  // namespace

// The two layouts order their parts differently, and fromBytes must mirror any change made here.
// With four bytes per step entry the sizes are 1024 + 48 + 2 + 4 = 1078 and 24 + 256 + 1 + 4 =
// 285.
QByteArray RampProgramFile::toBytes(const RampSoakProgram& p, const RampLayout& layout)
{
    const int n = layout.patterns();
    auto header = [&](const std::array<int, 16>& field) {
        // Only the layout's own patterns are written: 8 of the 16 array elements in the small
        // layout.
        QByteArray b(n, '\0');
        for (int i = 0; i < n; ++i)
            b[i] = char(field[i] & 0xFF);
        return b;
    };
    QByteArray out;
    out.reserve(layout.fileSize());
    if (layout.sixteen) {
        out += p.EncodeTable(layout.entries());
        out += header(p.StepMax) + header(p.LoopCount) + header(p.LinkPattern);
        out += char(p.StartPattern & 0xFF);
        out += char(p.StartStep & 0xFF);
    } else {
        out += header(p.StepMax) + header(p.LoopCount) + header(p.LinkPattern);
        out += p.EncodeTable(layout.entries());
        out += char(p.StartPattern & 0xFF);
    }
    out.append(Signature, 4);
    return out;
}

std::optional<RampLayout> RampProgramFile::LayoutOf(const QByteArray& bytes)
{
    // The two lengths differ, so at most one layout can match.
    for (const RampLayout layout : {RampLayout{true}, RampLayout{false}}) {
        if (bytes.size() == layout.fileSize() && bytes.endsWith(QByteArray(Signature, 4)))
            return layout;
    }
    return std::nullopt;
}

RampProgramFile::Loaded RampProgramFile::fromBytes(const QByteArray& bytes, const RampLayout& layout,
                                                   const RampSoakProgram& current)
{
    // Starts from the current program, so what the file does not carry, such as StartStep in the
    // 8-pattern layout, keeps its value.
    Loaded r{current, {}, {}};
    const auto found = LayoutOf(bytes);
    if (!found || found->sixteen != layout.sixteen) {
        r.error = msg::MsgFileContentError;
        r.caption = msg::CapDataError;
        return r;
    }
    // Read as unsigned, or a stored 200 would come back as -56 where char is signed.
    const auto* b = reinterpret_cast<const uint8_t*>(bytes.constData());
    const int n = layout.patterns();
    // Offsets of the step table and of the three header arrays: 0 and 1024 with 16 patterns, 24
    // and 0 with 8.
    const int table = layout.sixteen ? 0 : 3 * n;
    const int head = layout.sixteen ? 4 * layout.entries() : 0;
    RampSoakProgram& p = r.program;
    for (int i = 0; i < n; ++i) {
        p.StepMax[i] = b[head + i];
        p.LoopCount[i] = b[head + n + i];
        p.LinkPattern[i] = b[head + 2 * n + i];
    }
    p.DecodeTable(b + table, layout.entries());
    // Counted back from the end, before the signature: 1078 - 4 - 2 = 1072, or 285 - 4 - 1 = 280.
    const int start = layout.fileSize() - 4 - (layout.sixteen ? 2 : 1);
    p.StartPattern = b[start];
    if (layout.sixteen)
        p.StartStep = b[start + 1];
    // A value the controller refuses would stop a write half way, with part
    // of the old program overwritten: such a file is refused whole.
    if (const QString bad = CheckProgram(p, layout); !bad.isEmpty()) {
        // The fields are already decoded into the result, so the whole program is put back.
        r.program = current;
        r.error = bad;
        r.caption = msg::CapDataError;
    }
    return r;
}

// Stops at the first bad field, going pattern by pattern. Patterns that the chain never reaches
// and steps above StepMax are checked too, since they are part of the table as well.
QString RampProgramFile::CheckProgram(const RampSoakProgram& p, const RampLayout& layout)
{
    auto refuse = [](const QString& what) { return msg::MsgFileContentError + QLatin1Char(' ') + what; };
    const int n = layout.patterns();
    if (p.StartPattern < 0 || p.StartPattern >= n)
        return refuse(QStringLiteral("Start pattern %1; a program starts at pattern 0..%2.").arg(p.StartPattern).arg(n - 1));
    // The 8-pattern file has no start step, so a value left from the current program must not
    // cause a refusal.
    if (layout.sixteen && (p.StartStep < 0 || p.StartStep >= layout.steps()))
        return refuse(QStringLiteral("Start step %1; a program starts at step 0..%2.").arg(p.StartStep).arg(layout.steps() - 1));
    for (int pat = 0; pat < n; ++pat) {
        if (p.StepMax[pat] < 0 || p.StepMax[pat] >= layout.steps())
            return refuse(QStringLiteral("Pattern %1: step max %2; it is 0..%3.").arg(pat).arg(p.StepMax[pat]).arg(layout.steps() - 1));
        if (p.LoopCount[pat] < 0 || p.LoopCount[pat] > MaxLoopCount)
            return refuse(QStringLiteral("Pattern %1: loop count %2; it is 0..%3.").arg(pat).arg(p.LoopCount[pat]).arg(MaxLoopCount));
        // Link codes include the end codes: 0..17 pass with 16 patterns, 0..8 with 8.
        if (p.LinkPattern[pat] < 0 || p.LinkPattern[pat] >= layout.linkCodes())
            return refuse(QStringLiteral("Pattern %1: link %2; it is a pattern 0..%3 or %4 End%5.")
                              .arg(pat).arg(p.LinkPattern[pat]).arg(n - 1).arg(layout.endCode())
                              .arg(layout.sixteen ? QStringLiteral(" or 17 Stop") : QString()));
        for (int step = 0; step < layout.steps(); ++step) {
            // Steps lie pattern after pattern: pattern 2, step 3 is entry 35 with 16 steps, 19
            // with 8.
            const int k = layout.entry(pat, step);
            if (p.StepTime[k] < 0 || p.StepTime[k] > MaxStepMinutes)
                return refuse(QStringLiteral("Pattern %1 step %2: time %3 minutes; a step lasts 0..%4 (15:00).")
                                  .arg(pat).arg(step).arg(p.StepTime[k]).arg(MaxStepMinutes));
            if (p.StepSV[k] < MinStepSv || p.StepSV[k] > MaxStepSv)
                return refuse(QStringLiteral("Pattern %1 step %2: set value %3 tenths; it is %4..%5.")
                                  .arg(pat).arg(step).arg(p.StepSV[k]).arg(MinStepSv).arg(MaxStepSv));
        }
    }
    return {};
}

bool RampProgramFile::ReadHead(const QString& path, QByteArray& bytes)
{
    // Never more than a file of this kind can hold (and one byte to tell a
    // longer file): a wrong file is refused by its length without being read
    // whole.
    return SmallFile::Read(path, MaxFileSize + 1, bytes) == SmallFile::Result::Ok;
}

// A file that cannot be read gets the open error; one that is read but does not fit gets the
// content error from fromBytes.
RampProgramFile::Loaded RampProgramFile::Load(const QString& path, const RampLayout& layout,
                                              const RampSoakProgram& current)
{
    QByteArray bytes;
    if (!ReadHead(path, bytes))
        return {current, msg::MsgFileOpenError, msg::CapFileError};
    return fromBytes(bytes, layout, current);
}

// Writes the bytes as given, without checking their length or values.
bool RampProgramFile::Save(const QString& path, const QByteArray& image, QString* error)
{
    return AtomicFile::Write(path, image, error);
}

}  // namespace kx
