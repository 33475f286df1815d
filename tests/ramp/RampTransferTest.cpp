// The ramp/soak read and write through the monitor's engine on the fake
// port: what each reply is stored as, the request sequences and their ends,
// progress, start values from the poll, and a job that stays with its
// controller.
#include "ramp/RampTransfer.h"

#include "monitor/link/MonitorLink.h"
#include "monitor/MonitorRig.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

using namespace kx;
using kx::test::MonitorRig;
using kx::test::Request;

namespace {

struct RampRig : MonitorRig {
    RampSoakProgram program;
    RampTransfer transfer{state, program, settings};
    QList<int> progress;
    int reads = 0, writes = 0;
    QStringList stopReasons;

    explicit RampRig(int model, bool rtu = false) : MonitorRig(rtu)
    {
        bus[1].model = model;
        link.setRampHooks(&transfer);
        transfer.setEvents({[this](int p) { progress << p; }, [this] { ++reads; }, [this] { ++writes; },
                            [this](const QString& why) { stopReasons << why; }});
        link.SetSlotAddress(0, 1);
        EXPECT_TRUE(link.ConnectSlot(0));
        EXPECT_TRUE(runUntil([&] { return view.cycles >= 1; }));
    }
    // The requests of the job: from the first one on that the job sent.
    QList<Request> since(int from) const { return requests.mid(from); }
};

}  // namespace

TEST(RampRead, SixteenPatternsTakesHeaderLowBytesAndStartValuesFromThePoll)
{
    RampRig rig('G');
    auto& regs = rig.bus[1].regs;
    regs[0x1200] = 0xFFFB;  // step 0 SV: -5
    regs[0x1201] = 0x0384;  // step 0 time: 900 minutes
    regs[0x1200 + 2 * 17] = 0xFF38;
    regs[0x1400] = 0x0103;  // StepMax[0]: low byte only
    regs[0x1410 + 15] = 0x2A07;
    regs[0x1420 + 3] = 0x0111;
    regs[0x4767] = 9;       // never read by the job
    rig.state.page.startPattern = 4;
    rig.state.page.startStep = 6;

    const int from = int(rig.requests.size());
    ASSERT_TRUE(rig.transfer.StartRead());
    EXPECT_FALSE(rig.transfer.StartRead());  // one job at a time
    ASSERT_TRUE(rig.runUntil([&] { return rig.reads == 1; }, 5000));

    const RampSoakProgram& p = rig.program;
    EXPECT_EQ(p.StepSV[0], -5);
    EXPECT_EQ(p.StepTime[0], 900);
    EXPECT_EQ(p.StepSV[17], -200);
    EXPECT_EQ(p.StepMax[0], 3);
    EXPECT_EQ(p.LoopCount[15], 7);
    EXPECT_EQ(p.LinkPattern[3], 17);
    EXPECT_EQ(p.StartPattern, 4);
    EXPECT_EQ(p.StartStep, 6);

    QList<Request> job = rig.since(from);
    job.erase(std::remove_if(job.begin(), job.end(), [](const Request& r) { return r.reg < 0x1200 || r.reg > 0x142F; }),
              job.end());
    ASSERT_EQ(job.size(), 560);
    for (int n = 0; n < 560; ++n)
        ASSERT_EQ(job[n].reg, 0x1200 + n) << n;
    EXPECT_EQ(rig.progress.size(), 560);
    EXPECT_EQ(rig.progress[279], 500);
    EXPECT_EQ(rig.progress.last(), 1000);
    EXPECT_FALSE(rig.state.rampReadActive || rig.state.rampReadStart);
}

TEST(RampRead, EightPatternsRunsTheUploadThenCountsStreamReplies)
{
    RampRig rig('B');
    // Each stream answers with the byte index in the high byte; the table
    // stream repeats index 5 (as 0x05C8) once instead of delivering index 6,
    // which comes only when the stream has gone round again: the read counts
    // positions, not replies.
    int param = 0, table = 0;
    rig.tamper = [&](const Request& r, QByteArray& reply) {
        if (r.function != 0x03 || (r.reg != 0x474C && r.reg != 0x474D))
            return;
        int w;
        if (r.reg == 0x474C) {
            const int i = param++ & 0xFF;
            w = i << 8 | (i >= 231 ? i - 228 : 0);
        } else {
            const int n = table++;
            const int i = n & 0xFF;
            w = n == 6 ? 0x05C8 : (i << 8 | (i % 4 == 1 ? 0x10 : 0));
        }
        reply = rig.frame(MonitorRig::words(1, 0x03, {w}));
    };
    // The monitor's upload job starts the first phase when there is one.
    int starts = 0;
    rig.transfer.setUploadStarter([&] {
        ++starts;
        rig.state.paramUploadCount = 0;
        rig.state.pendingRegister = 0x474C;
        rig.state.paramUploadStart = true;
        return true;
    });
    ASSERT_TRUE(rig.transfer.StartRead());
    ASSERT_TRUE(rig.runUntil([&] { return rig.reads == 1; }, 5000));

    EXPECT_EQ(starts, 1);
    EXPECT_EQ(param, 256);
    EXPECT_EQ(table, 263);  // round again up to index 6
    EXPECT_EQ(rig.state.RampReadBuffer[5], 0x10);
    EXPECT_EQ(rig.state.RampReadBuffer[6], 0x00);
    const RampSoakProgram& p = rig.program;
    EXPECT_EQ(p.StartPattern, 3);         // upload entry 231
    EXPECT_EQ(p.StepMax[0], 4);           // entry 232
    EXPECT_EQ(p.LoopCount[0], 12);        // entry 240
    EXPECT_EQ(p.LinkPattern[7], 27);      // entry 255
    EXPECT_EQ(p.StepSV[0], 0x10);
    EXPECT_EQ(p.StepSV[1], 0x10);         // byte 5 as read the second time round
    // 256 upload steps (n x 1000 / 512), then table steps ((n + 256) x 1000 / 512) by positions, then 1000.
    EXPECT_EQ(rig.progress[0], 1);
    EXPECT_EQ(rig.progress[254], 498);
    EXPECT_EQ(rig.progress[255], 500);  // the upload whole
    EXPECT_EQ(rig.progress[256], 501);
    EXPECT_EQ(rig.progress.last(), 1000);
    EXPECT_TRUE(std::is_sorted(rig.progress.begin(), rig.progress.end()));
}

TEST(RampRead, ARefusedUploadEndsTheEightPatternReadWithoutReadingTheTable)
{
    RampRig rig('B');
    rig.tamper = [&](const Request& r, QByteArray& reply) {
        if (r.function == 0x03 && r.reg == 0x474C)
            reply = rig.frame(QByteArray().append(char(1)).append(char(0x83)).append(char(2)));
    };
    rig.transfer.setUploadStarter([&] {
        rig.state.paramUploadCount = 0;
        rig.state.pendingRegister = 0x474C;
        rig.state.paramUploadStart = true;
        return true;
    });
    const int from = int(rig.requests.size());
    ASSERT_TRUE(rig.transfer.StartRead());
    ASSERT_TRUE(rig.runUntil([&] { return !rig.stopReasons.isEmpty(); }, 5000));
    // A few more poll turns: the table stream must never be asked for.
    const int cycles = rig.view.cycles;
    ASSERT_TRUE(rig.runUntil([&] { return rig.view.cycles >= cycles + 2; }, 5000));

    EXPECT_EQ(rig.reads, 0);
    EXPECT_TRUE(rig.stopReasons[0].startsWith(QStringLiteral("Ramp/soak read stopped: 0 of 512 items read from ")))
        << rig.stopReasons[0].toStdString();
    EXPECT_TRUE(rig.stopReasons[0].endsWith(QStringLiteral("Register 474CH refused the read (exception 02).")))
        << rig.stopReasons[0].toStdString();
    for (const Request& r : rig.since(from))
        EXPECT_NE(r.reg, 0x474D);
    EXPECT_FALSE(rig.transfer.busy());
    EXPECT_TRUE(rig.transfer.StartRead());  // the window may try again
}

TEST(RampWrite, RequestSequencesEndAndProgressOfBothLayouts)
{
    struct Case {
        int model;
        int requests;
        int lastReg, lastValue;
        int probe, probeProgress;  // progress after that many acknowledged writes
    };
    for (const Case& c : {Case{'G', 563, 0x1129, 1, 280, 497}, Case{'B', 153, 0x47FF, 0x0384, 100, 653}}) {
        SCOPED_TRACE(c.model);
        RampRig rig(c.model);
        const RampLayout layout = RampLayout::ForModel(FamilyFromLetter(c.model));
        rig.program.StepSV[0] = -200;
        rig.program.StepTime[layout.entries() - 1] = 900;
        rig.program.StartPattern = 2;
        rig.program.LinkPattern[1] = layout.endCode();
        const int from = int(rig.requests.size());
        ASSERT_TRUE(rig.transfer.StartWrite());
        ASSERT_TRUE(rig.runUntil([&] { return rig.writes == 1; }, 5000));

        QList<Request> job = rig.since(from);
        job.erase(std::remove_if(job.begin(), job.end(), [](const Request& r) { return r.function != 0x06; }),
                  job.end());
        ASSERT_EQ(job.size(), c.requests);
        for (int w = 0; w < c.requests; ++w) {
            const RampTransfer::Item item = RampTransfer::WriteItem(rig.program, layout, w);
            ASSERT_EQ(job[w].reg, item.reg) << w;
            ASSERT_EQ(job[w].value, item.value & 0xFFFF) << w;
        }
        if (!layout.sixteen)
            for (int w = 0; w < c.requests; ++w)
                ASSERT_EQ(job[w].reg, 0x4767 + w);
        EXPECT_EQ(job[0].reg, 0x4767);
        EXPECT_EQ(job[0].value, 2);
        EXPECT_EQ(job.last().reg, c.lastReg);
        EXPECT_EQ(job.last().value, c.lastValue);
        const int svReg = layout.sixteen ? 0x1200 : 0x4780;
        const auto sv = std::find_if(job.begin(), job.end(), [&](const Request& r) { return r.reg == svReg; });
        ASSERT_NE(sv, job.end());
        EXPECT_EQ(sv->value, 0xFF38);
        EXPECT_EQ(rig.progress[c.probe - 1], c.probeProgress);
        EXPECT_FALSE(rig.state.rampWriteActive);
    }
}

TEST(RampWrite, RtuGivesOnlyTheFinalKx3RequestTheLongWait)
{
    RampRig rig('G', true);
    QList<int> ticks;
    rig.tamper = [&](const Request& r, QByteArray&) {
        if (r.function == 0x06)
            ticks << rig.state.timerTicks;
    };
    ASSERT_TRUE(rig.transfer.StartWrite());
    ASSERT_TRUE(rig.runUntil([&] { return rig.writes == 1; }, 5000));
    ASSERT_EQ(ticks.size(), 563);
    EXPECT_EQ(ticks.last(), 10);
    EXPECT_EQ(ticks[561], 2);
}

TEST(RampWrite, TimeOutsAndRefusalsRepeatTheItemAndEditsDuringTheWriteGoOut)
{
    RampRig rig('B');
    int refusals = 0, drops = 0;
    rig.tamper = [&](const Request& r, QByteArray& reply) {
        if (r.function == 0x06 && r.reg == 0x4790 && refusals < 2) {
            ++refusals;
            rig.bus[1].regs.erase(r.reg);
            reply = rig.frame(QByteArray().append(char(1)).append(char(0x86)).append(char(3)));
        } else if (r.function == 0x06 && r.reg == 0x47A0 && drops < 2) {
            ++drops;
            rig.bus[1].regs.erase(r.reg);
            reply.clear();
        }
    };
    for (int k = 0; k < 64; ++k) {
        rig.program.StepSV[k] = 10 * k - 100;
        rig.program.StepTime[k] = k;
    }
    ASSERT_TRUE(rig.transfer.StartWrite());
    ASSERT_TRUE(rig.runUntil([&] { return rig.state.rampWriteCount == 50; }, 5000));
    rig.program.StepTime[63] = 777;  // edited while the write runs
    ASSERT_TRUE(rig.runUntil([&] { return rig.writes == 1; }, 5000));
    EXPECT_EQ(refusals, 2);
    EXPECT_EQ(drops, 2);
    for (int k = 0; k < 64; ++k) {
        ASSERT_EQ(int16_t(rig.bus[1].regs[0x4780 + 2 * k]), rig.program.StepSV[k]) << k;
        ASSERT_EQ(rig.bus[1].regs[0x4781 + 2 * k], rig.program.StepTime[k]) << k;
    }
    EXPECT_EQ(rig.bus[1].regs[0x47FF], 777);
    EXPECT_TRUE(rig.state.slotConnected[0]);
}

TEST(RampWrite, StopsWhenTheMonitorSelectsAnotherController)
{
    RampRig rig('G');
    rig.bus[2].model = 'G';
    rig.link.SetSlotAddress(1, 2);
    ASSERT_TRUE(rig.link.ConnectSlot(1));
    ASSERT_TRUE(rig.transfer.StartWrite());
    ASSERT_TRUE(rig.runUntil([&] { return rig.state.rampWriteCount == 20; }, 5000));
    rig.link.SelectSlot(1);
    const int from = int(rig.requests.size());
    rig.runUntil([&] { return false; }, 400);
    EXPECT_EQ(rig.stopReasons.size(), 1);
    EXPECT_EQ(rig.writes, 0);
    EXPECT_FALSE(rig.transfer.busy());
    for (const Request& r : rig.since(from))
        EXPECT_NE(r.function, 0x06) << std::hex << r.reg;
}

TEST(RampWrite, EndsWithWhatItWroteOrWhereItWasRefused)
{
    // Completed: the count and the controller. Refused (a start pattern the
    // controller does not take): a few tries, then the register, the value
    // and the answer, and the poll goes on.
    for (const bool refuse : {false, true}) {
        SCOPED_TRACE(refuse);
        RampRig rig('C');
        QList<JobReport> ends;
        rig.transfer.setEvents({{}, {}, {}, {}, [&](const JobReport& r) { ends << r; }});
        if (refuse)
            rig.bus[1].refused.insert(0x4767);
        rig.program.StartPattern = 5;
        ASSERT_TRUE(rig.transfer.StartWrite());
        ASSERT_TRUE(rig.runUntil([&] { return !ends.isEmpty(); }, 5000));
        const QString target = MonitorLink::TargetText(ends[0].target);
        EXPECT_TRUE(target.startsWith(QLatin1String("KXC V")) && target.endsWith(QLatin1String(" at 01H")))
            << target.toStdString();
        if (!refuse) {
            EXPECT_EQ(ends[0].text, QStringLiteral("Ramp/soak program written: 153 registers to ") + target);
            continue;
        }
        EXPECT_EQ(ends[0].text, QStringLiteral("Ramp/soak write stopped: 0 of 153 registers written to %1. "
                                               "Register 4767H refused 5 (exception 03).")
                                    .arg(target));
        int tries = 0;
        for (const Request& r : rig.requests)
            tries += r.function == 0x06 && r.reg == 0x4767;
        EXPECT_EQ(tries, 4);
        const int cycles = rig.view.cycles;
        EXPECT_TRUE(rig.runUntil([&] { return rig.view.cycles >= cycles + 2; }, 2000));
    }
}

// A program typed in the window or kept from a controller of the other
// layout is checked against this controller before the first write: a
// start pattern 8 or a step max 200 on an 8-pattern controller writes
// nothing and says which field is wrong.
TEST(RampWrite, ProgramTheControllerRefusesWritesNothing)
{
    struct Case {
        const char* name;
        std::function<void(RampSoakProgram&)> spoil;
        const char* text;
    };
    const Case cases[] = {
        {"start pattern", [](RampSoakProgram& p) { p.StartPattern = 8; }, "Start pattern 8; a program starts at pattern 0..7."},
        {"step max", [](RampSoakProgram& p) { p.StepMax[3] = 200; }, "Pattern 3: step max 200; it is 0..7."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RampRig rig('B');
        c.spoil(rig.program);
        const int from = int(rig.requests.size());
        EXPECT_FALSE(rig.transfer.StartWrite());
        EXPECT_TRUE(rig.transfer.refusal().endsWith(QLatin1String(c.text))) << rig.transfer.refusal().toStdString();
        EXPECT_FALSE(rig.state.job.running());
        rig.runUntil([] { return false; }, 300);
        EXPECT_EQ(rig.writesTo(1, from), 0);
    }
}
