// kxctl monitor: the monitor's engine without its window. Connects up to
// four controllers and prints, after every complete poll cycle, one line per
// connected slot with the PV and SV texts the slot shows.
#include "CloseLine.h"
#include "Commands.h"
#include "JsonOutput.h"
#include "LineOptions.h"
#include "Operands.h"

#include "monitor/link/MonitorLink.h"
#include "monitor/link/SlotJson.h"
#include "serial/Clock.h"
#include "serial/PortMap.h"

#include <QDateTime>
#include <QEventLoop>
#include <QTimer>
#include <array>
#include <csignal>
#include <cstdio>

namespace kx::cli {

namespace {


// The window's services, printed. Under --json stdout holds nothing but one
// object per poll cycle; messages and losses go to stderr as objects.
class PrintingView : public MonitorView {
public:
    PrintingView(const MonitorLinkState& state, int watched, int cycles, QEventLoop& loop)
        : m_s(state), m_watched(watched), m_wanted(cycles), m_loop(loop)
    {
    }

    // A failure just counted: the error message that follows is that slot's.
    void showCounters() override
    {
        for (int i = 0; i < MonitorSlots; ++i) {
            if (m_s.errorCount[i] > m_shownErrors[i])
                m_failedSlot = i;
            m_shownErrors[i] = m_s.errorCount[i];
        }
    }
    void showErrorMessage(const QString& text, bool) override
    {
        if (!text.isEmpty())
            lastError = text;
        // With several controllers on the line a bare "time out" does not
        // say which one is silent: name the slot and address it was counted for.
        const int slot = std::exchange(m_failedSlot, -1);
        const bool named = m_s.validSlot(slot);
        if (JsonWanted()) {
            if (named)
                return Notice("monitor", "message", text,
                              {{QStringLiteral("slot"), slot + 1}, {QStringLiteral("address"), m_s.slotAddress[slot]}});
            return Notice("monitor", "message", text);
        }
        if (named)
            std::printf("slot=%d address=%d: %s\n", slot + 1, m_s.slotAddress[slot], qPrintable(text));
        else
            std::printf("%s\n", qPrintable(text));
        std::fflush(stdout);
    }
    void slotValuesUpdated(int, int) override
    {
        // The cycle's time is that of its first reply with values, not of its end.
        if (!m_firstReply.isValid())
            m_firstReply = QDateTime::currentDateTime();
    }
    void pollCycleCompleted() override
    {
        ++m_done;
        if (JsonWanted())
            PrintCycleJson();
        for (int i = 0; i < MonitorSlots && !JsonWanted(); ++i) {
            if (!m_s.slotConnected[i])
                continue;
            const SlotState& st = m_s.slotState[i];
            std::printf("slot=%d address=%d model=%s pv=\"%s\" sv=\"%s\"\n", i + 1, m_s.slotAddress[i],
                        qPrintable(ModelText(st.slotFamily)), qPrintable(st.pvText), qPrintable(st.svText));
        }
        std::fflush(stdout);
        m_firstReply = {};
        if (m_wanted > 0 && m_done >= m_wanted)
            m_loop.quit();
    }
    void slotLost(int slot) override
    {
        silent << m_s.slotAddress[slot];
        if (JsonWanted())
            return Notice("monitor", "slot_lost",
                          QStringLiteral("slot %1 (address %2) stopped answering and was disconnected")
                              .arg(slot + 1)
                              .arg(m_s.slotAddress[slot]),
                          {{QStringLiteral("slot"), slot + 1}, {QStringLiteral("address"), m_s.slotAddress[slot]}});
        std::printf("slot=%d address=%d disconnected\n", slot + 1, m_s.slotAddress[slot]);
        std::fflush(stdout);
    }
    void monitoringStopped() override
    {
        allLost = true;
        m_loop.quit();
    }
    void portOpenFailed(const QString& text) override { ErrorExit("monitor", text, ExitFailure); }
    void portLost(const QString& text) override
    {
        lostPort = text;
        allLost = true;
        m_loop.quit();
    }

    // The letter the controller identified with.
    static QString ModelText(Family model)
    {
        return HasLetter(model) ? QString(QChar(FamilyLetter(model))) : QStringLiteral("?");
    }

    bool allLost = false;
    QString lostPort;  // the port's own words when it went away
    QList<int> silent;  // addresses of the slots that stopped answering
    QString lastError;  // the engine's last error text

private:
    void PrintCycleJson()
    {
        // Every watched slot, in order: one that stopped answering stays in
        // the cycle, offline, so a script sees the same slots each time.
        QJsonArray slotList;
        for (int i = 0; i < m_watched; ++i) {
            const bool online = m_s.slotConnected[i] && IsServed(m_s.slotState[i].slotFamily);
            slotList.append(SlotStateJson(i + 1, m_s.slotAddress[i], online, m_s.slotState[i]));
        }
        const QDateTime at = m_firstReply.isValid() ? m_firstReply : QDateTime::currentDateTime();
        PrintJson({{QStringLiteral("cycle"), m_done}, {QStringLiteral("time"), IsoTimeMs(at)},
                   {QStringLiteral("slots"), slotList}});
    }

    const MonitorLinkState& m_s;
    int m_watched;
    int m_wanted;
    int m_done = 0;
    QDateTime m_firstReply;
    QEventLoop& m_loop;
    std::array<int, MonitorSlots> m_shownErrors{};
    int m_failedSlot = -1;  // the slot whose failure was counted last
};

}  // namespace

int RunMonitor(const QStringList& args)
{
    LineArgs lineArgs;
    int cycles = 0;
    QList<int> addresses;
    QStringList operands;
    for (int i = 0; i < args.size(); ++i) {
        if (TakeEndOfOptions(args, i, operands))
            break;
        const QString& a = args[i];
        QString error;
        const LineArgs::Take taken = lineArgs.take(args, i, error);
        if (taken == LineArgs::Take::Bad)
            return UsageError("monitor", error);
        if (taken == LineArgs::Take::Taken)
            continue;
        if (a == QLatin1String("--cycles")) {
            if (++i >= args.size() || !ParseInt(args[i], 1, 1000000000, cycles))
                return UsageError("monitor", QStringLiteral("--cycles needs a positive number"));
        } else if (a == QLatin1String("--address")) {
            if (++i >= args.size())
                return UsageError("monitor", QStringLiteral("--address needs one to four station addresses"));
            for (const QString& part : args[i].split(u',')) {
                int address = 0;
                if (!ParseInt(part.trimmed(), 1, 247, address))
                    return UsageError("monitor",
                                      QStringLiteral("'%1' is not a station address from 1 to 247").arg(part));
                addresses << address;
            }
        } else {
            return UsageError("monitor", QStringLiteral("unknown argument %1").arg(a));
        }
    }
    if (!operands.isEmpty())
        return UsageError("monitor", QStringLiteral("unexpected argument %1").arg(operands.first()));
    if (addresses.isEmpty())
        return UsageError("monitor", QStringLiteral("--address is required"));
    if (addresses.size() > MonitorSlots)
        return UsageError("monitor", QStringLiteral("at most four addresses can be watched at once"));

    const PortMap map = PortMap::Discover();
    CommSettings settings;
    if (!lineArgs.resolve("monitor", map, &settings))
        return ExitFailure;
    const std::unique_ptr<SerialPort> serial = lineArgs.makePort(map);
    LinkTiming timing;
    MonitorLinkState state;
    MonitorLink link(*serial, SystemClock::instance(), settings, timing, state);
    QEventLoop loop;
    PrintingView view(state, int(addresses.size()), cycles, loop);
    link.setView(&view);
    link.ResetMonitorState();

    for (int i = 0; i < addresses.size(); ++i)
        link.SetSlotAddress(i, addresses[i]);
    for (int i = 0; i < addresses.size(); ++i)
        if (!link.ConnectSlot(i))
            return ExitFailure;

    {
        InterruptGuard interrupt;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
            if (InterruptGuard::Interrupted())
                loop.quit();
        });
        watch.start(100);
        loop.exec();
    }

    const bool lostAll = view.allLost;
    if (!view.lostPort.isEmpty()) {
        ErrorExit("monitor", view.lostPort, ExitAllLost);
    } else if (lostAll) {
        // stdout has "disconnected" per slot; stderr says why it ended.
        QStringList addresses;
        for (int a : view.silent)
            addresses << QString::number(a);
        ErrorExit("monitor",
                  QStringLiteral("no controller answers any more on %1 (%2 %3 stopped answering%4)")
                      .arg(lineArgs.lineName(map, settings.PortNumber),
                           addresses.size() == 1 ? QStringLiteral("address") : QStringLiteral("addresses"),
                           addresses.join(QStringLiteral(", ")),
                           view.lastError.isEmpty() ? QString() : QStringLiteral(": ") + view.lastError),
                  ExitAllLost);
    }
    link.setView(nullptr);
    CloseAfterReply(link);
    return lostAll ? ExitAllLost : ExitOk;
}

}  // namespace kx::cli
