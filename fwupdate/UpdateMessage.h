// The user-message window's kinds and texts are shared with the controller
// set-up, so they live with the codec.
#pragma once

#include "codec/UpdateMessage.h"
