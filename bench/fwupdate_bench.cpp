// fwupdate_bench: a full firmware update of the largest image (5119 records of
// 31 data bytes) of a KXB in its boot loader, through a kxsim process on a
// pseudo-terminal with wire timing on and the real serial port object, next
// to its bound: the request and reply bytes of every phase at 38400 8N1, the
// controller's turnaround per exchange, and the erase time the simulated
// boot loader takes.
#include "CountingPort.h"
#include "app/SecondPort.h"
#include "fwupdate/FirmwareFile.h"
#include "fwupdate/FirmwareUpdate.h"
#include "sim/BootLoader.h"
#include "sim/FirmwareMaker.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

using namespace kx;

namespace {
constexpr int TurnaroundMs = 3;
constexpr int BenchCom = 10;
}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    QProcess sim;
    sim.start(QStringLiteral(KXSIM_PATH), {QStringLiteral("--ports-dir"), dir.path(), QStringLiteral("--com"),
                                          QString::number(BenchCom), QStringLiteral("--turnaround"),
                                          QString::number(TurnaroundMs), QStringLiteral("--controller"),
                                          QStringLiteral("1:KXB:boot")});
    if (!sim.waitForStarted(5000) || !sim.waitForReadyRead(5000)) {
        std::fprintf(stderr, "fwupdate_bench: kxsim did not start\n");
        return 1;
    }

    FirmwareMaker maker;
    maker.records = FirmwareImage::MaxRecords;
    maker.dataBytes = FirmwareImage::MaxDataBytes;
    const FirmwareImage image = maker.make();

    CountingPort port([&dir](int com) {
        return com == BenchCom ? QDir(dir.path()).filePath(QStringLiteral("COM%1").arg(com)) : QString();
    });
    CommSettings settings;
    settings.CommSettingsWord = BenchCom * 256 + 36;
    settings.UnpackSettingsWord();
    LinkTiming timing;
    timing.FirmwareChannelActive = true;
    SecondPort link(port, settings, timing);
    FirmwareUpdate update(link);
    QEventLoop loop;
    bool ok = false;
    QObject::connect(&update, &FirmwareUpdate::finished, &loop, [&](bool success) {
        ok = success;
        loop.quit();
    });
    QElapsedTimer t;
    t.start();
    if (!update.start(image, 1)) {
        std::fprintf(stderr, "fwupdate_bench: %s\n", qPrintable(update.status()));
        return 1;
    }
    loop.exec();
    const double seconds = t.elapsed() / 1000.0;
    sim.terminate();
    sim.waitForFinished(5000);
    if (!ok) {
        std::fprintf(stderr, "fwupdate_bench: update failed: %s\n", qPrintable(update.status()));
        return 1;
    }

    // The bound: every byte both ways at 10 bits per character, one
    // turnaround per exchange, and the boot loader's erase.
    const qint64 bytes = port.sent + port.received;
    const double wire = bytes * 10.0 / 38400.0;
    const double turnaround = port.blocks * TurnaroundMs / 1000.0;
    const double erase = BootLoader().eraseMs / 1000.0;
    const double bound = wire + turnaround + erase;
    std::printf("firmware update, %d records of %d data bytes, KXB at 38400 8N1 (kxsim/pty, wire timing on)\n",
                image.recordCount(), maker.dataBytes);
    std::printf("  exchanges %lld, bytes %lld (sent %lld, received %lld)\n", port.blocks, bytes, port.sent,
                port.received);
    std::printf("  bound %.2f s = wire %.2f s + turnaround %.2f s + erase %.2f s\n", bound, wire, turnaround, erase);
    std::printf("  measured %.2f s, ratio %.3f\n", seconds, seconds / bound);
    return 0;
}
