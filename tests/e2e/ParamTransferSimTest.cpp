// Parameter backup through the real engine against simulated controllers
// in process: upload from one controller, save, open, download to another
// of the same family, and read it back; and a broadcast to a whole line.
#include "SimLinkRig.h"

#include "monitor/link/MonitorLink.h"
#include "monitor/params/ParamTransfer.h"
#include "sim/SimBus.h"
#include "sim/SimSerialPort.h"

#include "codec/KxConstants.h"
#include "codec/Messages.h"
#include "codec/UserPrompts.h"
#include "serial/Clock.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kx;

namespace {

struct CountingView : MonitorView {
    int pages = 0;
    int lost = 0;
    void pageReadCompleted() override { ++pages; }
    void slotLost(int) override { ++lost; }
    QList<JobReport> jobs;
    void jobEnded(const JobReport& r) override { jobs << r; }
};

struct Rig : kx::test::SimLinkRig {
    CountingView view;
    ScriptedPrompts prompts;
    ParamTransfer transfer{state, prompts};
    bool uploaded = false, downloaded = false;

    Rig(SimFamily family, const QList<int>& addresses, const QString& line)
    {
        // useLine returns the simulator's form of the settings, which each controller is given, so
        // both ends of the line match.
        const SimLineSettings ls = useLine(line);
        for (int a : addresses) {
            SimControllerConfig c;
            c.address = a;
            c.family = family;
            c.line = ls;
            bus.addController(c);
        }
        link.setView(&view);
        link.setParamHooks(&transfer);
        transfer.setView(&view);
        // The bool is not looked at: uploaded says that an upload has ended, and the tests judge
        // the image itself.
        transfer.onUploadEnded = [this](bool) { uploaded = true; };
        transfer.onDownloadEnded = [this] { downloaded = true; };
        link.ResetMonitorState();
    }

    void connectTo(int address)
    {
        if (!state.slotConnected[0]) {
            link.SetSlotAddress(0, address);
            ASSERT_TRUE(link.ConnectSlot(0));
        } else {
            link.SetSlotAddress(0, address);
        }
        const int pages = view.pages;
        ASSERT_TRUE(runUntil([&] { return view.pages > pages && state.slotState[0].slotFamily != Family::None; }));
    }

    ParamImage upload()
    {
        // Lowered before the start, or the flag of an earlier upload would end the wait at once.
        uploaded = false;
        EXPECT_TRUE(transfer.StartUpload());
        EXPECT_TRUE(runUntil([&] { return uploaded; }));
        // Returned by value, so the caller's image survives later uploads and loads into the
        // shared buffer.
        return state.ParamUploadBuffer;
    }
};

DownloadPlan::Target TargetOf(const MonitorLinkState& s)
{
    const SlotState& a = s.slotState[s.activeSlot];
    return {a.slotFamily, a.firmwareVersion, a.optionWord};
}

// Changes a few of the controller's parameters, so that a download that
// wrote nothing could not pass: the last word items of the plan, by one.
int Perturb(SimController& c, const ParamImage& image, const DownloadPlan::Target& t)
{
    int changed = 0;
    int streamed = 0;
    const auto items = DownloadPlan::Items(image, t);
    for (auto it = items.rbegin(); it != items.rend() && changed < 6; ++it) {
        if (it->stream) {
            // Image bytes of the KXB's stream: unlock, then write the byte.
            if (streamed < 3 && c.write(uint16_t(RegisterMap::UnlockRegister(t.model)), UnlockWord) == 0
                && c.write(0x474C, uint16_t((it->value & 0xFF00) | ((it->value + 0x41) & 0xFF))) == 0)
                ++streamed;
            continue;
        }
        const auto now = c.peek(uint16_t(it->reg));
        if (now && c.write(uint16_t(it->reg), uint16_t(*now + 1)) == 0 && c.peek(uint16_t(it->reg)) != now)
            ++changed;
    }
    EXPECT_TRUE(t.model != Family::KXB || streamed == 3);
    return changed;
}

struct Case {
    SimFamily family;
    const char* line;
};

class ParamRoundTrip : public ::testing::TestWithParam<Case> {};

}  // namespace

TEST_P(ParamRoundTrip, UploadSaveOpenDownloadReproducesEveryWrittenRegister)
{
    Rig rig(GetParam().family, {1, 2}, QString::fromLatin1(GetParam().line));
    rig.connectTo(1);
    const DownloadPlan::Target target = TargetOf(rig.state);
    ASSERT_GT(Perturb(*rig.bus.find(1), rig.state.ParamUploadBuffer, target), 0);
    // A page read keeps the KX3's SV control and the KXA's COM write current.
    const ParamImage source = rig.upload();
    EXPECT_EQ(rig.state.paramUploadCount, target.model == Family::KX3 ? 108 : 256);
    EXPECT_EQ(ParamFile::Model(source), target.model);
    ASSERT_EQ(rig.prompts.messages.size(), 1);
    EXPECT_EQ(rig.prompts.messages[0], ParamFile::HeaderText(source) + msg::MsgUploadDone);
    EXPECT_EQ(rig.prompts.captions[0], msg::CapUploadDone);

    QTemporaryDir dir;
    // Typed without its extension, the backup still gets one, so that the
    // open dialog (which lists *.par) finds it.
    const QString path = dir.filePath(QStringLiteral("backup.par"));
    rig.prompts.saveNames.push_back(dir.filePath(QStringLiteral("backup")));
    ASSERT_TRUE(rig.transfer.SaveAsFile());
    // Offered under the name of the controller it came from.
    EXPECT_EQ(rig.prompts.dialogFolders.last(), MonitorLink::FamilyName(target.model) + QStringLiteral("_01H.par"));
    EXPECT_EQ(rig.transfer.currentFile(), path);
    EXPECT_TRUE(QFileInfo::exists(path));
    rig.state.ParamUploadBuffer.fill(0);
    rig.prompts.openNames.push_back(path);
    ASSERT_TRUE(rig.transfer.OpenFile());
    ASSERT_EQ(rig.state.ParamUploadBuffer, source);
    rig.prompts.saveNames.push_back({});
    rig.transfer.SaveAsFile();  // a loaded file offers its own name
    EXPECT_EQ(rig.prompts.dialogFolders.last(), dir.filePath(QStringLiteral("backup.par")));

    rig.connectTo(2);
    const auto before = DownloadPlan::Items(rig.upload(), TargetOf(rig.state));
    ASSERT_TRUE(ParamFile::Load(path, rig.state.ParamUploadBuffer));
    rig.port.written.clear();
    rig.prompts.confirms.clear();
    ASSERT_TRUE(rig.transfer.StartDownload(false));
    EXPECT_TRUE(rig.prompts.confirms.isEmpty()) << "same model: no question";
    ASSERT_TRUE(rig.runUntil([&] { return rig.downloaded; }));
    EXPECT_TRUE(rig.state.pageRefreshPending || rig.view.pages > 0);

    const auto expected = DownloadPlan::Items(source, TargetOf(rig.state));
    // The report counts the writes made, which the skip rules make fewer than
    // the family's items for some families.
    ASSERT_FALSE(rig.view.jobs.isEmpty());
    const JobReport& report = rig.view.jobs.last();
    EXPECT_EQ(report.kind, JobKind::Download);
    EXPECT_EQ(report.done, int(expected.size()));
    EXPECT_TRUE(report.text.startsWith(QStringLiteral("Download done: %1 items to ").arg(expected.size())))
        << report.text.toStdString();
    if (target.model == Family::KXC || target.model == Family::KX3)
        EXPECT_LT(int(expected.size()), DownloadPlan::Total(target.model));
    const auto after = DownloadPlan::Items(rig.upload(), TargetOf(rig.state));
    ASSERT_EQ(after.size(), expected.size());
    int differedBefore = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(after[i].reg, expected[i].reg) << i;
        EXPECT_EQ(after[i].value, expected[i].value) << "register " << std::hex << expected[i].reg;
        if (i < before.size() && before[i].value != expected[i].value)
            ++differedBefore;
        if (!expected[i].stream) {
            const auto held = rig.bus.find(2)->peek(uint16_t(expected[i].reg));
            ASSERT_TRUE(held.has_value());
            EXPECT_EQ(*held, rig.bus.find(1)->peek(uint16_t(expected[i].reg))) << std::hex << expected[i].reg;
        }
    }
    EXPECT_GT(differedBefore, 0);
    EXPECT_EQ(rig.view.lost, 0);
}

// The KXB runs on both lines, so its stream is tried in ASCII and in RTU.
INSTANTIATE_TEST_SUITE_P(Families, ParamRoundTrip,
                         ::testing::Values(Case{SimFamily::KXA, "9600-7E1-ASCII"}, Case{SimFamily::KXB, "9600-7E1-ASCII"},
                                           Case{SimFamily::KXC, "38400-8N1-RTU"}, Case{SimFamily::KX3, "38400-8N1-RTU"},
                                           Case{SimFamily::KXB, "38400-8N1-RTU"}));

TEST(ParamBroadcast, ReachesEveryControllerOfTheLine)
{
    for (const char* line : {"9600-7E1-ASCII", "38400-8N1-RTU"}) {
        Rig rig(SimFamily::KXB, {1, 2, 3, 4}, QString::fromLatin1(line));
        rig.connectTo(1);
        // Only address 1 is changed, so the others have something to receive.
        ASSERT_GT(Perturb(*rig.bus.find(1), rig.state.ParamUploadBuffer, TargetOf(rig.state)), 0);
        const ParamImage source = rig.upload();
        ASSERT_TRUE(rig.transfer.StartDownload(true));
        // The question names the rules used and the controllers reached.
        EXPECT_TRUE(rig.prompts.confirms.value(0).startsWith(msg::MsgWriteAllConfirm));
        EXPECT_TRUE(rig.prompts.confirms.value(0).contains(QStringLiteral("The KXB rules are used")))
            << rig.prompts.confirms.value(0).toStdString();
        ASSERT_TRUE(rig.runUntil([&] { return rig.downloaded; }));
        const auto expected = DownloadPlan::Items(source, TargetOf(rig.state));
        // Address 1 is the source itself, so the check starts at 2. Each upload replaces the
        // buffer, but expected was worked out before.
        for (int a = 2; a <= 4; ++a) {
            rig.connectTo(a);
            const auto got = DownloadPlan::Items(rig.upload(), TargetOf(rig.state));
            ASSERT_EQ(got.size(), expected.size());
            for (size_t i = 0; i < got.size(); ++i)
                EXPECT_EQ(got[i].value, expected[i].value) << line << " address " << a << " register " << std::hex
                                                           << expected[i].reg << " item " << std::dec << i;
        }
    }
}

TEST(ParamDownloadQuestions, DifferentModelAsksAndNoStops)
{
    Rig rig(SimFamily::KXB, {1}, QStringLiteral("9600-7E1-ASCII"));
    rig.connectTo(1);
    ParamImage kxc{};
    ParamFile::SetTrailer(kxc, Family::KXC, 0x0200);
    rig.state.ParamUploadBuffer = kxc;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("c.par"));
    ASSERT_TRUE(ParamFile::Save(path, kxc));
    ASSERT_TRUE(rig.transfer.LoadFile(path));
    rig.prompts.answers = {false};
    EXPECT_FALSE(rig.transfer.StartDownload(false));
    EXPECT_TRUE(rig.prompts.confirms.value(0).startsWith(msg::MsgModelMismatch));
    EXPECT_TRUE(rig.prompts.confirms.value(0).contains(QStringLiteral("holds KXC parameters")))
        << rig.prompts.confirms.value(0).toStdString();
    EXPECT_FALSE(rig.state.downloadActive);
    rig.prompts.answers = {true};
    EXPECT_TRUE(rig.transfer.StartDownload(false));
    EXPECT_EQ(rig.transfer.DownloadTotal(), 99) << "written with the KXB's rules";
}

TEST(ParamUploadFaults, LostRepliesLeaveNoHoleInTheImage)
{
    Rig rig(SimFamily::KXB, {1}, QStringLiteral("9600-7E1-ASCII"));
    rig.connectTo(1);
    // Taken before the faults are switched on, as the reference for the noisy upload.
    const ParamImage clean = rig.upload();
    // A fixed seed makes the same replies go missing in each run, so a failure can be repeated.
    rig.bus.faults().reseed(7);
    ASSERT_TRUE(rig.bus.faults().parse("drop=0.05,crc=0.03"));
    const ParamImage noisy = rig.upload();
    // Only the 256 image bytes are compared; the trailer is left out.
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(noisy[i], clean[i]) << "image byte " << i;
}
