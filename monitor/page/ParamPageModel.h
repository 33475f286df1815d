// The parameter page as one piece: the controls (ParamPage), the decoders the
// engine calls (ParamPageDecoder, plug it in with MonitorLink::setPageRoutes),
// the edit handlers (ParamPageEditor) and the security group (PageSecurity).
// The window, kxctl and the MQTT line each own one over their engine. The
// page's parts still read and change the engine's state directly (its page
// values, the page flags and the writes an edit queues): they are the one
// part outside the engine that does.
#pragma once

#include "monitor/link/MonitorLink.h"

#include "monitor/page/PageSecurity.h"
#include "monitor/page/ParamPage.h"
#include "monitor/page/ParamPageDecoder.h"
#include "monitor/page/ParamPageEditor.h"

namespace kx {

class ParamPageModel {
public:
    ParamPageModel(MonitorLink& link, UserPrompts& prompts)
        : security(page, link.state()), decoder(page, link.state(), security), editor(page, link.state(), prompts)
    {
    }
    // The monitor window's services (error label, menus, page shown).
    void setView(MonitorView* view)
    {
        security.setView(view);
        decoder.setView(view);
        editor.setView(view);
    }
    // Password dialog and debug panel.
    void setHost(PageHost* host) { security.setHost(host); }

    ParamPage page;
    PageSecurity security;
    ParamPageDecoder decoder;
    ParamPageEditor editor;
};

}  // namespace kx
