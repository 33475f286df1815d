// fwupdate_bench: a full firmware update of the largest image (5119 records of
// 31 data bytes) of a KXB in its boot loader, through a kxsim process on a
// pseudo-terminal with wire timing on and the real serial port object, next
// to its bound: the request and reply bytes of every phase at 38400 8N1, the
// controller's turnaround per exchange, and the erase time the simulated
// boot loader takes. It runs twice: on the pseudo-terminal, and through
// ser2net's RFC 2217 accepter in front of it on loopback (the boot loader's
// 38400 8N1 set over the network).
#include "CountingPort.h"
#include "Ser2net.h"
#include "line/SecondLink.h"
#include "fwupdate/FirmwareFile.h"
#include "fwupdate/FirmwareUpdate.h"
#include "sim/BootLoader.h"
#include "sim/FirmwareMaker.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

using namespace kx;

namespace {
constexpr int TurnaroundMs = 3;
constexpr int BenchCom = 10;

struct Run {
    bool ok = false;
    QString status;
    double seconds = 0;
    qint64 blocks = 0, sent = 0, received = 0;
};

template <class Port>
Run Update(Port& port, const FirmwareImage& image)
{
    CommSettings settings;
    settings.CommSettingsWord = BenchCom * 256 + 36;
    settings.UnpackSettingsWord();
    LinkTiming timing;
    timing.FirmwareChannelActive = true;
    SecondLink link(port, settings, timing);
    FirmwareUpdate update(link);
    QEventLoop loop;
    Run r;
    QObject::connect(&update, &FirmwareUpdate::finished, &loop, [&](bool success) {
        r.ok = success;
        loop.quit();
    });
    QElapsedTimer t;
    t.start();
    if (!update.start(image, 1)) {
        r.status = update.status();
        return r;
    }
    loop.exec();
    r.seconds = t.elapsed() / 1000.0;
    r.status = update.status();
    r.blocks = port.blocks;
    r.sent = port.sent;
    r.received = port.received;
    return r;
}

// Through a kxsim process, on its pseudo-terminal or behind ser2net.
Run RunThrough(bool network, const FirmwareImage& image)
{
    QTemporaryDir dir;
    QProcess sim;
    sim.start(QStringLiteral(KXSIM_PATH), {QStringLiteral("--ports-dir"), dir.path(), QStringLiteral("--com"),
                                          QString::number(BenchCom), QStringLiteral("--turnaround"),
                                          QString::number(TurnaroundMs), QStringLiteral("--controller"),
                                          QStringLiteral("1:KXB:boot")});
    Run r;
    if (!sim.waitForStarted(5000) || !sim.waitForReadyRead(5000)) {
        r.status = QStringLiteral("kxsim did not start");
        return r;
    }
    const QString link = QDir(dir.path()).filePath(QStringLiteral("COM%1").arg(BenchCom));
    if (!network) {
        CountingPort port([&link](int com) { return com == BenchCom ? link : QString(); });
        r = Update(port, image);
    } else {
        bench::Ser2net server;
        if (!server.start(QFileInfo(link).symLinkTarget(), QStringLiteral("38400n81"))) {
            r.status = QStringLiteral("ser2net did not start");
        } else {
            const QString url = server.telnetUrl();
            CountingNetworkPort port([url](int) { return url; });
            r = Update(port, image);
        }
    }
    sim.terminate();
    sim.waitForFinished(5000);
    return r;
}
}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    FirmwareMaker maker;
    maker.records = FirmwareImage::MaxRecords;
    maker.dataBytes = FirmwareImage::MaxDataBytes;
    const FirmwareImage image = maker.make();
    std::printf("firmware update, %d records of %d data bytes, KXB at 38400 8N1 (wire timing on)\n",
                image.recordCount(), maker.dataBytes);
    int rc = 0;
    for (bool network : {false, true}) {
        const char* via = network ? "ser2net RFC 2217 on loopback" : "kxsim/pty";
        const Run r = RunThrough(network, image);
        if (!r.ok) {
            std::printf("  %s: update failed: %s\n", via, qPrintable(r.status));
            rc = 1;
            continue;
        }
        // The bound: every byte both ways at 10 bits per character, one
        // turnaround per exchange, and the boot loader's erase.
        const qint64 bytes = r.sent + r.received;
        const double wire = bytes * 10.0 / 38400.0;
        const double turnaround = r.blocks * TurnaroundMs / 1000.0;
        const double erase = BootLoader().eraseMs / 1000.0;
        const double bound = wire + turnaround + erase;
        std::printf("  %s: exchanges %lld, bytes %lld (sent %lld, received %lld)\n", via, r.blocks, bytes, r.sent,
                    r.received);
        std::printf("    bound %.2f s = wire %.2f s + turnaround %.2f s + erase %.2f s\n", bound, wire, turnaround,
                    erase);
        std::printf("    measured %.2f s, ratio %.3f\n", r.seconds, r.seconds / bound);
        std::fflush(stdout);
    }
    return rc;
}
