// What a frame on the line means, for the traffic window, kxctl --trace and
// the saved traffic files: one decoder, so the three read alike.
//
// Received bytes come in chunks as the port delivers them; SplitReceived()
// cuts a chunk into frames and "unframed bytes" pieces (garbage between
// frames, cut frames, bytes at another baud) so that every byte lands in
// exactly one row and none is dropped. decode() then names the station, the
// function and what it asks or answers, and checks the LRC, CRC or the boot
// loader's sum. It never throws and reads no byte outside the record.
#pragma once

#include "FrameRecord.h"

#include <QList>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>

namespace kx {

enum class FrameKind : uint8_t { NoReply, Ascii, Rtu, BootLoader, Unframed };
enum class FrameCheck : uint8_t { None, Right, Wrong };
// How a row is shown: failures (the link's error, a wrong checksum, bytes
// that are no frame) in red, exception replies in amber.
enum class FrameSeverity : uint8_t { Normal, Exception, Failure };

struct DecodedFrame {
    FrameKind kind = FrameKind::NoReply;
    int station = -1;
    int function = -1;
    FrameCheck check = FrameCheck::None;
    FrameSeverity severity = FrameSeverity::Normal;
    QString meaning;
    // "LRC ok", "CRC wrong", "sum ok", or empty.
    QString checkText() const;
};

// What the program knows of a register of a family (None when the
// station's family is not known): its name, and its
// decimals when they do not depend on the controller's settings (else -1).
struct RegisterInfo {
    QString name;
    int decimals = -1;
};

class FrameDecoder {
public:
    using RegisterNamer = std::function<RegisterInfo(Family model, int reg)>;

    explicit FrameDecoder(RegisterNamer names = {}) : m_names(std::move(names)) {}

    // Decodes one row. Identification replies teach the decoder each
    // station's family (per link), so that later rows name its registers.
    DecodedFrame decode(const FrameRecord& r);
    void forgetStations() { m_models.fill(Family::None); }

    // The rows of a chunk of received bytes, in order: frames and unframed
    // pieces, together exactly the chunk's bytes. The link's error goes to
    // the last frame (or the last piece). A chunk without bytes (no reply)
    // is one row, and so is a chunk already named unframed. Sent blocks are
    // one frame each and are not split.
    static QList<FrameRecord> SplitReceived(const FrameRecord& chunk);

    // One line of text: the kxctl --trace line and the saved .txt line:
    // "12:00:01.250 main ->   7 07 03 47 00 00 02 D0 D9 | read 4700H (PV) ×2 | CRC ok"
    static QString TraceLine(const FrameRecord& r, const DecodedFrame& d);
    // The CSV header and one row (one column per field; sincePrevMs < 0 leaves it empty).
    static QString CsvHeader();
    static QString CsvLine(const FrameRecord& r, const DecodedFrame& d, qint64 sincePrevMs);

    static QString LinkName(TrafficLink link);
    static QString TimeText(qint64 atMs);
    // A served family's name ("KXC", "KX3"), or "model XX" with the byte
    // the controller identified with.
    static QString FamilyName(Family model);

private:
    QString registerText(const FrameRecord& r, int station, int reg, int* decimals = nullptr) const;
    void decodeModbus(const FrameRecord& r, const uint8_t* b, int n, DecodedFrame& d);
    static void decodeBoot(const FrameRecord& r, const uint8_t* b, int n, DecodedFrame& d);

    RegisterNamer m_names;
    std::array<Family, 3 * 256> m_models {};
};

}  // namespace kx
