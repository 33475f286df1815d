#include "LineOptions.h"

#include "codec/SettingsFile.h"

#include <csignal>

namespace kx::cli {

namespace {
volatile std::sig_atomic_t g_interrupted = 0;
void OnInterrupt(int) { g_interrupted = 1; }
}  // namespace

bool TakeValue(QStringList& args, const char* name, QString& value)
{
    const int i = args.indexOf(QLatin1String(name));
    if (i < 0)
        return true;
    if (i + 1 >= args.size())
        return false;
    value = args[i + 1];
    args.remove(i, 2);
    return true;
}

bool ParseInt(const QString& text, int min, int max, int& out)
{
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    if (!ok || v < min || v > max)
        return false;
    out = v;
    return true;
}

CommSettings SettingsFor(int word, int port, const PortMap& map)
{
    CommSettings settings;
    if (word >= 0) {
        settings.CommSettingsWord = word;
    } else if (SettingsFile::Read(SettingsFile::PathIn(), settings.CommSettingsWord)
               == SettingsFile::ReadResult::Missing) {
        // The program's own default when nothing was ever saved.
        settings.CommSettingsWord = map.flags().firstExisting() * 256 + CommSettings::DefaultLineBits;
    }
    if (port > 0)
        settings.CommSettingsWord = (settings.CommSettingsWord & 0xFF) | (port << 8);
    settings.UnpackSettingsWord();
    return settings;
}

InterruptGuard::InterruptGuard()
{
    g_interrupted = 0;
    m_oldInt = std::signal(SIGINT, OnInterrupt);
    m_oldTerm = std::signal(SIGTERM, OnInterrupt);
}

InterruptGuard::~InterruptGuard()
{
    std::signal(SIGINT, m_oldInt);
    std::signal(SIGTERM, m_oldTerm);
}

bool InterruptGuard::Interrupted() { return g_interrupted != 0; }

}  // namespace kx::cli
