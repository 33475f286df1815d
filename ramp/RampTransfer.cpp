#include "RampTransfer.h"

#include "RampProgramFile.h"

#include "codec/CommSettings.h"
#include "monitor/link/MonitorLink.h"

namespace kx {

RampTransfer::RampTransfer(MonitorLink& link, RampSoakProgram& program, const CommSettings& settings)
    : m_link(link), m_program(program), m_settings(settings)
{
}

RampLayout RampTransfer::layout() const
{
    return RampLayout::ForModel(m_link.view().activeFamily());
}

bool RampTransfer::busy() const
{
    const MonitorLinkView& v = m_link.view();
    return v.rampReadStart() || v.rampReadActive() || v.rampWriteActive();
}

bool RampTransfer::Claim(JobKind kind)
{
    if (busy() || !m_link.claimJob(kind))
        return false;
    m_layout = layout();
    return true;
}

void RampTransfer::Cancel() { m_link.CancelJob(); }

bool RampTransfer::StartRead()
{
    if (!Claim(JobKind::RampRead))
        return false;
    const bool starter = !m_layout.sixteen && m_startUpload;
    // The parameter upload runs first and brings the pattern header.
    if (starter && !m_startUpload()) {
        m_link.dropClaim();
        return false;
    }
    m_link.startRampRead(m_layout.sixteen, starter);
    return true;
}

bool RampTransfer::StartWrite()
{
    m_refusal.clear();
    if (!Claim(JobKind::RampWrite))
        return false;
    // A program typed in the window or read from a controller of the other
    // layout never went through the file's check: a value this controller
    // refuses would stop the write with part of its program overwritten.
    if (const QString bad = RampProgramFile::CheckProgram(m_program, m_layout); !bad.isEmpty()) {
        m_link.dropClaim();
        m_refusal = bad;
        return false;
    }
    m_link.startRampWrite();
    return true;
}

RampTransfer::Item RampTransfer::WriteItem(const RampSoakProgram& p, const RampLayout& layout, int w)
{
    if (layout.sixteen) {
        if (w == 0)
            return {0x4767, p.StartPattern};
        if (w == 1)
            return {0x4760, p.StartStep};
        if (w < 18)
            return {0x1400 + (w - 2), p.StepMax[w - 2]};
        if (w < 34)
            return {0x1410 + (w - 18), p.LoopCount[w - 18]};
        if (w < 50)
            return {0x1420 + (w - 34), p.LinkPattern[w - 34]};
        if (w < 562)
            return {0x1200 + (w - 50), (w % 2 == 0) ? p.StepSV[(w - 50) / 2] : p.StepTime[(w - 51) / 2]};
        return {0x1129, 1};
    }
    const int reg = 0x4767 + w;
    if (w == 0)
        return {reg, p.StartPattern};
    if (w < 9)
        return {reg, p.StepMax[w - 1]};
    if (w < 17)
        return {reg, p.LoopCount[w - 9]};
    if (w < 25)
        return {reg, p.LinkPattern[w - 17]};
    return {reg, (w % 2 == 1) ? p.StepSV[(w - 25) / 2] : p.StepTime[(w - 26) / 2]};
}

std::optional<JobWriteItem> RampTransfer::NextRampWriteItem(int w)
{
    if (w < 0 || w >= m_layout.writeRequests())
        return std::nullopt;
    // Read from the program now, so an edit made during the write still
    // goes out when its register comes later.
    const Item item = WriteItem(m_program, m_layout, w);
    // The controller takes the program over before it answers the last one.
    const bool longWait = m_layout.sixteen && w == m_layout.writeRequests() - 1 && m_settings.RtuMode;
    return JobWriteItem{item.reg, item.value, longWait};
}

void RampTransfer::RampProgress(int position)
{
    if (m_events.progress)
        m_events.progress(position);
}

void RampTransfer::RampReadComplete()
{
    const MonitorLinkView& s = m_link.view();
    RampSoakProgram p = m_program;
    if (m_layout.sixteen) {
        for (int i = 0; i < 16; ++i) {
            p.StepMax[i] = s.rampReadBuffer()[1024 + i];
            p.LoopCount[i] = s.rampReadBuffer()[1040 + i];
            p.LinkPattern[i] = s.rampReadBuffer()[1056 + i];
        }
        p.StartPattern = s.page().startPattern;
        p.StartStep = s.page().startStep;
    } else {
        for (int i = 0; i < 8; ++i) {
            p.StepMax[i] = s.paramUploadBuffer()[232 + i];
            p.LoopCount[i] = s.paramUploadBuffer()[240 + i];
            p.LinkPattern[i] = s.paramUploadBuffer()[248 + i];
        }
        p.StartPattern = s.paramUploadBuffer()[231];
    }
    p.DecodeTable(s.rampReadBuffer().data(), m_layout.entries());
    m_program = p;
    if (m_events.readComplete)
        m_events.readComplete();
}

void RampTransfer::RampWriteEnded(bool)
{
    // A later 16-pattern read takes the start pattern and step from the
    // monitor's poll: the controller echoed the ones just written, so they
    // are what it holds now, also before the page is read again.
    if (m_layout.sixteen)
        m_link.rampStartWritten(m_program.StartPattern, m_program.StartStep);
    m_link.requestPageRefresh();
    if (m_events.writeEnded)
        m_events.writeEnded();
}

void RampTransfer::JobEnded(const JobReport& report)
{
    if (!report.completed() && m_events.stopped)
        m_events.stopped(report.text);
    if (m_events.ended)
        m_events.ended(report);
}

}  // namespace kx
