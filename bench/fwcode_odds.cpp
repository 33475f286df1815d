// How often a wrong code opens a protected firmware file: for made files of
// random size, every code but the file's own is tried, and the codes that the
// record sums and the data checksum alone let through are counted next to
// those the loader accepts. Record lengths whose length plus three is a
// multiple of 8 (5, 13, 21, 29 data bytes) are the weakest for the sums and
// are tried separately.
//   fwcode_odds [FILES]
#include "fwupdate/FirmwareFile.h"
#include "sim/FirmwareMaker.h"

#include <cstdio>
#include <cstdlib>
#include <random>

using namespace kx;

int main(int argc, char** argv)
{
    const int files = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    std::mt19937 rng(20240524);
    for (const bool weakest : {false, true}) {
        long long tried = 0, passedSums = 0, accepted = 0, unconfirmed = 0;
        int filesWithPass = 0;
        for (int f = 0; f < files; ++f) {
            FirmwareMaker m;
            m.records = 1 + int(rng() % 300);
            m.dataBytes = weakest ? 5 + 8 * int(rng() % 4) : 1 + int(rng() % FirmwareImage::MaxDataBytes);
            m.code = int(rng() % 10000);
            m.seed = rng();
            const QByteArray file = FirmwareFile::ToBytes(m.make(), m.code);
            bool any = false;
            for (int code = 0; code <= 9999; ++code) {
                // A file of one record has no first half: its first two digits play no part.
                if (m.records == 1 ? code % 100 == m.code % 100 : code == m.code)
                    continue;
                ++tried;
                if (!FirmwareFile::SumsHold(file, code))
                    continue;
                ++passedSums;
                const FirmwareFile::Loaded r = FirmwareFile::FromBytes(file, code);
                if (r.ok()) {
                    ++accepted;
                    any = true;
                }
                unconfirmed += r.error == FirmwareFile::MsgCodeUnconfirmed();
            }
            filesWithPass += any;
        }
        std::printf("%-36s %d files, %lld wrong codes: sums and checksum pass %lld (1 in %.0f), "
                    "loader accepts %lld (refused as unconfirmable: %lld); files with an accepted wrong code: %d\n",
                    weakest ? "record lengths 5/13/21/29:" : "record lengths 1..31:", files, tried, passedSums,
                    passedSums ? double(tried) / double(passedSums) : 0.0, accepted, unconfirmed, filesWithPass);
    }
    return 0;
}
