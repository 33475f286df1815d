#include "RampProgramFile.h"

#include "codec/AtomicFile.h"
#include "codec/SmallFile.h"
#include "codec/Messages.h"

#include <QFile>

namespace kx {

namespace {

const char Signature[4] = {char(0x55), char(0xAA), char(0x12), char(0x34)};

}  // namespace

QByteArray RampProgramFile::toBytes(const RampSoakProgram& p, const RampLayout& layout)
{
    const int n = layout.patterns();
    auto header = [&](const std::array<int, 16>& field) {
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
    for (const RampLayout layout : {RampLayout{true}, RampLayout{false}}) {
        if (bytes.size() == layout.fileSize() && bytes.endsWith(QByteArray(Signature, 4)))
            return layout;
    }
    return std::nullopt;
}

RampProgramFile::Loaded RampProgramFile::fromBytes(const QByteArray& bytes, const RampLayout& layout,
                                                   const RampSoakProgram& current)
{
    Loaded r{current, {}, {}};
    const auto found = LayoutOf(bytes);
    if (!found || found->sixteen != layout.sixteen) {
        r.error = msg::MsgFileContentError;
        r.caption = msg::CapDataError;
        return r;
    }
    const auto* b = reinterpret_cast<const uint8_t*>(bytes.constData());
    const int n = layout.patterns();
    const int table = layout.sixteen ? 0 : 3 * n;
    const int head = layout.sixteen ? 4 * layout.entries() : 0;
    RampSoakProgram& p = r.program;
    for (int i = 0; i < n; ++i) {
        p.StepMax[i] = b[head + i];
        p.LoopCount[i] = b[head + n + i];
        p.LinkPattern[i] = b[head + 2 * n + i];
    }
    p.DecodeTable(b + table, layout.entries());
    const int start = layout.fileSize() - 4 - (layout.sixteen ? 2 : 1);
    p.StartPattern = b[start];
    if (layout.sixteen)
        p.StartStep = b[start + 1];
    return r;
}

bool RampProgramFile::ReadHead(const QString& path, QByteArray& bytes)
{
    // Never more than a file of this kind can hold (and one byte to tell a
    // longer file): a wrong file is refused by its length without being read
    // whole.
    return SmallFile::Read(path, MaxFileSize + 1, bytes) == SmallFile::Result::Ok;
}

RampProgramFile::Loaded RampProgramFile::Load(const QString& path, const RampLayout& layout,
                                              const RampSoakProgram& current)
{
    QByteArray bytes;
    if (!ReadHead(path, bytes))
        return {current, msg::MsgFileOpenError, msg::CapFileError};
    return fromBytes(bytes, layout, current);
}

bool RampProgramFile::Save(const QString& path, const QByteArray& image, QString* error)
{
    return AtomicFile::Write(path, image, error);
}

}  // namespace kx
