// The parameter page as one piece: the controls (ParamPage), the decoders the
// engine calls (ParamPageDecoder, plug it in with MonitorLink::setPageRoutes),
// the edit handlers (ParamPageEditor) and the security group (PageSecurity).
// The window, kxctl and the MQTT line each own one over their engine. The
// parts read the engine through its view and change it through its methods:
// an edit asks for a write or an unlock, and only the decoder fills the page
// values and the active slot's state, from the replies the engine hands it.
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
        : security(page, link), decoder(page, link, security), editor(page, link, prompts)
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
