// The parameter page as one piece: the controls (ParamPage), the decoders the
// engine calls (ParamPageDecoder, plug it in with MonitorLink::setPageRoutes),
// the edit handlers (ParamPageEditor) and the security group (PageSecurity).
// The window and kxctl each own one, over the engine's MonitorLinkState.
#pragma once

#include "monitor/page/PageSecurity.h"
#include "monitor/page/ParamPage.h"
#include "monitor/page/ParamPageDecoder.h"
#include "monitor/page/ParamPageEditor.h"

namespace kx {

class ParamPageModel {
public:
    ParamPageModel(MonitorLinkState& state, UserPrompts& prompts)
        : security(page, state), decoder(page, state, security), editor(page, state, prompts)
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
