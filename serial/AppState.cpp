/*
 * Builds the shared state from the port map and the settings path.
 */
#include "AppState.h"

namespace kx {

QString AppState::ApplicationTitle() { return QStringLiteral("Norvik溫控器通訊程式"); }

// ComPortExists is declared before portMap, so flags() reads map before the move.
AppState::AppState(PortMap map, QString path)
    : ComPortExists(map.flags()), portMap(std::move(map)), settingsPath(std::move(path))
{
}

}  // namespace kx
