#include "monitor/link/SlotState.h"

#include "monitor/link/FormatScaled.h"

#include "codec/Messages.h"

namespace kx {

QString SlotState::PvErrorText(int errorWord)
{
    switch (errorWord & 0x0F) {
    case 1:
    case 2:
        return msg::TxtWaiting;
    case 3:
        return msg::TxtNoConnect;
    case 4:
    case 6:
        return msg::TxtInputError;
    case 5:
        return msg::TxtOverRange;
    case 7:
        return msg::TxtMemoryFail;
    default:
        return {};
    }
}

void SlotState::UpdateTexts()
{
    if (pvError != 0) {
        pvText = PvErrorText(pvError);
        pvFontFactor = 8;
    } else {
        pvText = FormatScaled(pv, slotDecimals);
        pvFontFactor = 10;
    }
    if (programRunning == 0)
        svText = FormatScaled(sv, slotDecimals);
}

QString SlotState::ProgramDisplayText(bool factoryMode) const
{
    const auto& w = programDisplayWords;
    switch (programDisplayMode) {
    case 0:
        return QStringLiteral("0") + QString::number(w[4]) + u'-'
            + QStringLiteral("%1").arg(w[3], 2, 10, QChar(u'0'));
    case 1:
        return FormatScaled(factoryMode ? programSv : sv, slotDecimals);
    case 2: {
        auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QChar(u'0')); };
        return two(w[2] / 60) + u':' + two((w[1] % 3600) / 60) + u':' + two(w[1] % 60);
    }
    default:
        return svText;
    }
}

void SlotState::Reset()
{
    const uint8_t model = slotModel;
    const int decimals = slotDecimals;
    *this = SlotState{};
    // The family and decimals stay until the slot is identified again.
    slotModel = model;
    slotDecimals = decimals;
}

}  // namespace kx
