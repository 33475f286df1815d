// Jobs own the controller they started on: they end, saying what was done,
// when it stops answering, changes or is deselected; they never go on with
// another controller; refused writes end them; an upload cut short leaves
// the buffer as it was; late replies are never taken for the next answer.
#include "MonitorRig.h"

#include "codec/UserPrompts.h"
#include "monitor/params/ParamFile.h"
#include "monitor/params/ParamTransfer.h"

#include <QTemporaryDir>
#include <deque>
#include <gtest/gtest.h>

using namespace kx;
using namespace kx::test;

namespace {

// Two slots: a KXB at 02H (slot 0, active) and a KX3 at 04H (slot 1), the
// parameter jobs plugged in and a KXB buffer loaded.
struct JobRig : MonitorRig {
    ScriptedPrompts prompts;
    ParamTransfer transfer{state, prompts};
    QTemporaryDir dir;

    JobRig()
    {
        bus[2].model = 'B';
        bus[2].regs[0x4717] = 1;  // COM write on
        bus[4].model = 'G';
        link.setParamHooks(&transfer);
        link.SetSlotAddress(0, 2);
        link.SetSlotAddress(1, 4);
        EXPECT_TRUE(link.ConnectSlot(0));
        EXPECT_TRUE(link.ConnectSlot(1));
        EXPECT_TRUE(runUntil([&] { return view.cycles >= 2; }));
    }
    void loadKxbBuffer(uint8_t fill)
    {
        ParamImage image{};
        image.fill(fill);
        ParamFile::SetTrailer(image, Family::KXB, 0x0150);
        const QString path = dir.filePath(QStringLiteral("b.par"));
        ASSERT_TRUE(ParamFile::Save(path, image));
        ASSERT_TRUE(transfer.LoadFile(path));
    }
};

}  // namespace

TEST(JobOwner, DownloadEndsWhenItsControllerGoesSilentAndNeverMovesOn)
{
    JobRig rig;
    rig.loadKxbBuffer(0);
    ASSERT_TRUE(rig.transfer.StartDownload(false));
    const JobTarget target = rig.state.job.target;
    EXPECT_EQ(target.slot, 0);
    EXPECT_EQ(target.address, 2);
    EXPECT_EQ(target.model, Family::KXB);
    ASSERT_TRUE(rig.runUntil([&] { return rig.state.downloadIndex >= 20; }, 5000));
    const int done = rig.state.downloadIndex;
    rig.bus[2].silent = true;
    ASSERT_TRUE(rig.runUntil([&] { return !rig.view.jobs.isEmpty(); }, 5000));
    const JobReport r = rig.view.jobs.first();
    EXPECT_EQ(r.end, JobEnd::Stopped);
    EXPECT_TRUE(r.done == done || r.done == done + 1) << r.done;  // the write in flight may have been answered
    EXPECT_EQ(r.text.toStdString(),
              QStringLiteral("Download stopped: %1 of 99 items written to %2. The controller does not answer.")
                  .arg(r.done)
                  .arg(MonitorLink::TargetText(target))
                  .toStdString());
    EXPECT_FALSE(rig.state.downloadActive);

    // The KX3 took over as the active slot; nothing is written to it, and a
    // reconnect of the lost slot at another address gets nothing either.
    const int from = int(rig.requests.size());
    rig.runUntil([] { return false; }, 300);
    rig.bus[5].model = 'B';
    rig.link.SetSlotAddress(0, 5);
    ASSERT_TRUE(rig.link.ConnectSlot(0));
    rig.runUntil([] { return false; }, 300);
    EXPECT_EQ(rig.writesTo(4), 0);
    EXPECT_EQ(rig.writesTo(5, from), 0);
    EXPECT_EQ(rig.view.jobs.size(), 1);
}

TEST(JobOwner, JobsEndOnSelectionAddressChangeOrDisconnect)
{
    // Each way the job's controller stops being its own, with its reason.
    struct Case {
        const char* name;
        std::function<void(JobRig&)> change;
        const char* reason;
    };
    const Case cases[] = {
        {"select", [](JobRig& r) { r.link.SelectSlot(1); }, "Another controller was selected."},
        {"address", [](JobRig& r) { r.link.SetSlotAddress(0, 7); }, "The slot's address was changed."},
        {"disconnect", [](JobRig& r) { r.link.DisconnectSlot(0); }, "The controller was disconnected."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobRig rig;
        rig.loadKxbBuffer(1);
        ASSERT_TRUE(rig.transfer.StartDownload(false));
        ASSERT_TRUE(rig.runUntil([&] { return rig.state.downloadIndex >= 10; }, 5000));
        c.change(rig);
        const int from = int(rig.requests.size());
        rig.runUntil([] { return false; }, 300);
        ASSERT_EQ(rig.view.jobs.size(), 1);
        EXPECT_TRUE(rig.view.jobs[0].text.endsWith(QLatin1String(c.reason))) << rig.view.jobs[0].text.toStdString();
        EXPECT_EQ(rig.writesTo(4, from) + rig.writesTo(7, from) + rig.writesTo(2, from + 1), 0);
    }
}

TEST(JobOwner, NoJobStartsOnASlotNotYetIdentified)
{
    JobRig rig;
    rig.loadKxbBuffer(1);
    rig.link.SetSlotAddress(0, 3);  // nothing answers at 3 yet
    rig.bus[3].model = 'B';
    rig.bus[3].silent = true;
    EXPECT_FALSE(rig.transfer.StartDownload(false));
    EXPECT_FALSE(rig.transfer.StartUpload());
    EXPECT_FALSE(rig.state.job.running());
}

// A buffer that did not come through this controller's check (an upload
// from another controller, a file of another family) is checked with the
// rules of the one it goes to before the first write, for the selected
// controller and for the whole line alike.
TEST(JobOwner, DownloadOfValuesTheTargetRefusesWritesNothing)
{
    for (const bool broadcast : {false, true}) {
        SCOPED_TRACE(broadcast);
        JobRig rig;
        rig.loadKxbBuffer(0);
        rig.transfer.buffer()[24] = 0x7F;  // SV 7FFFH
        rig.transfer.buffer()[25] = 0xFF;
        rig.prompts.messages.clear();
        const int from = int(rig.requests.size());
        EXPECT_FALSE(rig.transfer.StartDownload(broadcast));
        EXPECT_FALSE(rig.state.job.running());
        ASSERT_EQ(rig.prompts.messages.size(), 1);
        EXPECT_TRUE(rig.prompts.messages[0].contains(QLatin1String("(register 4701H) holds 32767 (7FFFH)")))
            << rig.prompts.messages[0].toStdString();
        EXPECT_TRUE(rig.prompts.confirms.isEmpty());
        rig.runUntil([] { return false; }, 300);
        EXPECT_EQ(rig.writesTo(0, from) + rig.writesTo(2, from) + rig.writesTo(4, from), 0);
    }
}

TEST(JobOwner, RefusedWritesEndTheJobNamingRegisterValueAndAnswer)
{
    JobRig rig;
    ParamImage image{};
    ParamFile::SetTrailer(image, Family::KXB, 0x0150);
    image[0] = 0;
    const QString path = rig.dir.filePath(QStringLiteral("r.par"));
    ASSERT_TRUE(ParamFile::Save(path, image));
    ASSERT_TRUE(rig.transfer.LoadFile(path));
    ASSERT_TRUE(rig.transfer.StartDownload(false));
    // The first item's register is refused.
    const DownloadItem first = DownloadPlan::Build(image, {Family::KXB, 0, 0}, 0);
    const int reg = first.reg;
    rig.bus[2].refused.insert(reg);
    ASSERT_TRUE(rig.runUntil([&] { return !rig.view.jobs.isEmpty(); }, 5000));
    const JobReport r = rig.view.jobs.first();
    EXPECT_EQ(r.end, JobEnd::Stopped);
    const QString hex = QStringLiteral("%1").arg(reg, 4, 16, QChar(u'0')).toUpper();
    EXPECT_TRUE(r.text.endsWith(QStringLiteral("Register %1H refused %2 (exception 03).").arg(hex).arg(first.value)))
        << r.text.toStdString();
    int tries = 0;
    for (const Request& q : rig.requests)
        tries += q.function == 0x06 && q.reg == reg;
    EXPECT_EQ(tries, 4);
    // Polling goes on.
    const int cycles = rig.view.cycles;
    EXPECT_TRUE(rig.runUntil([&] { return rig.view.cycles >= cycles + 2; }, 2000));
}

TEST(JobOwner, CutUploadLeavesThePreviousBufferAndSaysSo)
{
    JobRig rig;
    rig.loadKxbBuffer(1);  // values a KXB takes in every box and list: the file check lets it in
    const ParamImage before = rig.state.ParamUploadBuffer;
    int index = 0;
    rig.tamper = [&](const Request& q, QByteArray& reply) {
        if (q.function == 0x03 && q.reg == 0x474C) {
            const int i = index++ & 0xFF;
            reply = rig.frame(MonitorRig::words(2, 0x03, {i << 8 | 0x11}));
        }
    };
    ASSERT_TRUE(rig.transfer.StartUpload());
    ASSERT_TRUE(rig.runUntil([&] { return rig.state.paramUploadCount >= 75; }, 5000));
    rig.bus[2].silent = true;
    ASSERT_TRUE(rig.runUntil([&] { return !rig.view.jobs.isEmpty(); }, 5000));
    EXPECT_EQ(rig.state.ParamUploadBuffer, before);
    EXPECT_TRUE(rig.view.jobs[0].text.contains(QLatin1String("the parameter buffer was left as it was")));
    EXPECT_TRUE(rig.transfer.hasBuffer());
}

TEST(JobOwner, CancelStopsAfterTheExchangeInFlightWithTheSameReport)
{
    JobRig rig;
    rig.loadKxbBuffer(1);
    ASSERT_TRUE(rig.transfer.StartDownload(false));
    ASSERT_TRUE(rig.runUntil([&] { return rig.state.downloadIndex >= 5; }, 5000));
    rig.link.CancelJob();
    const int from = int(rig.requests.size());
    rig.runUntil([] { return false; }, 200);
    ASSERT_EQ(rig.view.jobs.size(), 1);
    EXPECT_EQ(rig.view.jobs[0].end, JobEnd::Cancelled);
    EXPECT_TRUE(rig.view.jobs[0].text.startsWith(QLatin1String("Download stopped: ")));
    EXPECT_LE(rig.writesTo(2, from), 1);  // at most the write in flight
}

TEST(LateReply, AnswerArrivingAfterItsTimeOutIsNotTakenForTheNext)
{
    // A KX3 upload over RTU where one answer comes only after its time-out:
    // it must not land in the next register's place.
    MonitorRig rig(true, 38400);
    rig.bus[1].model = 'G';
    for (int n = 0; n < 108; ++n)
        rig.bus[1].regs[n < 60 ? 0x1001 + n : 0x1100 + (n - 60)] = 0x100 + n;
    ScriptedPrompts prompts;
    ParamTransfer transfer(rig.state, prompts);
    rig.link.setParamHooks(&transfer);
    rig.link.SetSlotAddress(0, 1);
    ASSERT_TRUE(rig.link.ConnectSlot(0));
    ASSERT_TRUE(rig.runUntil([&] { return rig.view.cycles >= 1; }));
    // The line as a queue: every answer waits its turn; the delayed ones
    // only once the engine has timed out on them.
    struct OnLine {
        QByteArray bytes;
        int request;
        bool late;
    };
    std::deque<OnLine> line;
    int delayed = 0;
    rig.tamper = [&](const Request& q, QByteArray& reply) {
        const bool late = q.function == 0x03 && (q.reg == 0x1010 || q.reg == 0x1105) && delayed < 2
            && (line.empty() || !line.back().late);
        delayed += late;
        line.push_back({reply, int(rig.requests.size()), late});
        reply.clear();
    };
    ASSERT_TRUE(transfer.StartUpload());
    for (int i = 0; i < 20000 && rig.view.jobs.isEmpty(); ++i) {
        const bool due = !line.empty()
            && (!line.front().late || rig.state.errorState == ErrTimeout
                || int(rig.requests.size()) > line.front().request + 1);
        if (due) {
            const QByteArray bytes = line.front().bytes;
            line.pop_front();
            rig.port.inject(bytes);
        } else {
            const size_t queued = line.size();
            rig.clock.advance(TickMs);
            if (line.size() == queued)  // a request that just left waits for its answer
                rig.port.advanceTicks(1);
        }
    }
    ASSERT_EQ(rig.view.jobs.size(), 1);
    ASSERT_TRUE(rig.view.jobs[0].completed()) << rig.view.jobs[0].text.toStdString();
    EXPECT_EQ(delayed, 2);
    for (int n = 0; n < 108; ++n)
        EXPECT_EQ(ParamFile::Kx3Word(rig.state.ParamUploadBuffer, n), 0x100 + n) << n;
}
