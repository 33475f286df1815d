// The texts the programmer shows for a program's values, shared by the grid,
// its lists and kxctl ramp show.
#pragma once

#include "monitor/link/RampLayout.h"

#include <QString>
#include <QStringList>

namespace kx::ramp {

// Tenths as "21.5", "-0.5", "0.0".
QString SvText(int tenths);
// Minutes as "01:30", "15:00".
QString TimeText(int minutes);
// A link as the grid shows it after a read or load: "Pat. 3", "End", "Stop".
QString LinkText(int code, const RampLayout& layout);
// The link list's items, index = link code: "Pattern 0" .. "End" (.. "End&Stop").
QStringList LinkItems(const RampLayout& layout);
// "0" .. "15" (or "7"): the last-step list.
QStringList StepMaxItems(const RampLayout& layout);
// "Pattern 0" .. "Pattern 15" (or "Pattern 7": a program starts only at a
// pattern the controller has) and "Step 0" .. "Step 15": the start lists.
QStringList StartPatternItems(const RampLayout& layout);
QStringList StartStepItems();

}  // namespace kx::ramp
