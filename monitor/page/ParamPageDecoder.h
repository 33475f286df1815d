// Fills the parameter page from the replies of the monitor engine: the page
// groups of the active controller (request kinds 15..32), the page-related
// part of the poll replies, the family layouts and the visibility and
// enabling rules. The engine calls it through MonitorPageRoutes.
#pragma once

#include "monitor/link/MonitorCallbacks.h"

#include <QStringList>

namespace kx {

class PageSecurity;
class ParamPage;
class MonitorLink;
class MonitorLinkView;

class ParamPageDecoder : public MonitorPageRoutes {
public:
    ParamPageDecoder(ParamPage& page, MonitorLink& link, PageSecurity& security);

    void setView(MonitorView* view) { m_view = view; }

    void DecodePageReply(int kind, const int* words, int count) override;
    void DecodePollEffects(int kind, int slot, const int* words, int count) override;
    void UpdatePageVisibility() override;
    void UpdatePageEnabling() override;
    void ShowCalibrationFields(bool on) override;
    void ApplyFamilyLayout(Family model) override;
    void RefreshSecurityGroup() override;
    void CheckSecurityLevel(int word) override;

    // The active slot's PV/SV update found no program running: the SV box
    // comes back in place of the program display.
    void ProgramDisplayEnded();

    // Words a page reply of this kind must carry for the model; 0 when the
    // kind is not read from that model.
    static int WordsExpected(int kind, Family model);

private:
    void Kind15(const int* w);
    void Kind16(const int* w);
    void Kind17(const int* w);
    void Kind18(const int* w);
    void Kind19(const int* w);
    void Kind25(const int* w);
    void KX3Kind(int kind, const int* w);
    void ShowControlMethod();
    void ApplyOutputConfig(int word);
    void ShowStatusFlagRule(int slot, int flags);
    void ShowNumber(const QString& name, int value, int decimals);
    int decimals() const;

    ParamPage& m_page;
    MonitorLink& m_link;
    const MonitorLinkView& m_v;
    PageSecurity& m_security;
    MonitorView* m_view = nullptr;
    bool m_alarm3Shown = false;
};

}  // namespace kx
