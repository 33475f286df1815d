/*
 * Asks the environment again on each call, so nothing is cached here.
 */
#include "monitor/page/FactoryCode.h"

#include <QtGlobal>

namespace kx {

QString FactoryCode::Current()
{
    const QString configured = qEnvironmentVariable(EnvironmentVariable);
    return configured.isEmpty() ? QStringLiteral("WPZ") : configured;
}

}  // namespace kx
