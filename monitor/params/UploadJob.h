// The parameter upload's requests and replies: a KX3 is read register by
// register (0x1001.., then 0x1100..), the other families hand out their
// image as a stream of "index x 256 + byte" words from one register. The
// words fill a scratch image; the parameter buffer is replaced only when the
// image is whole, so an upload cut short leaves the previous buffer intact.
#pragma once

#include "monitor/link/MonitorLinkState.h"

namespace kx::UploadJob {

// Items an upload of `model` reads: 108 for a KX3, 256 image bytes otherwise.
int Total(Family model);
// Clears the scratch image and the count for a new upload.
void Begin(MonitorLinkState& s);
// Register of the next read.
int NextRegister(const MonitorLinkState& s, Family model);
// Stores one reply word; true when the image is whole.
bool TakeWord(MonitorLinkState& s, Family model, int word);
// Puts the whole scratch image, with the controller's trailer, into the
// parameter buffer.
void Commit(MonitorLinkState& s, Family model, int firmwareVersion);

}  // namespace kx::UploadJob
