// kxctl monitor: the monitor's engine without its window. Connects up to
// four controllers and prints, after every complete poll cycle, one line per
// connected slot with the PV and SV texts the slot shows.
#include "CloseLine.h"
#include "Commands.h"
#include "JsonOutput.h"
#include "LineOptions.h"

#include "monitor/link/MonitorLink.h"
#include "serial/Clock.h"
#include "serial/PortMap.h"

#include <QEventLoop>
#include <QTimer>
#include <csignal>
#include <cstdio>

namespace kx::cli {

namespace {


// The window's services, printed.
class PrintingView : public MonitorView {
public:
    PrintingView(const MonitorLinkState& state, int cycles, QEventLoop& loop)
        : m_s(state), m_wanted(cycles), m_loop(loop)
    {
    }

    void showErrorMessage(const QString& text, bool) override
    {
        if (JsonWanted())
            return PrintJson({{QStringLiteral("message"), text}});
        std::printf("%s\n", qPrintable(text));
        std::fflush(stdout);
    }
    void pollCycleCompleted() override
    {
        if (JsonWanted())
            PrintCycleJson();
        for (int i = 0; i < MonitorSlots && !JsonWanted(); ++i) {
            if (!m_s.slotConnected[i])
                continue;
            const SlotState& st = m_s.slotState[i];
            std::printf("slot=%d address=%d model=%s pv=\"%s\" sv=\"%s\"\n", i + 1, m_s.slotAddress[i],
                        qPrintable(ModelText(st.slotModel)), qPrintable(st.pvText), qPrintable(st.svText));
        }
        std::fflush(stdout);
        if (m_wanted > 0 && ++m_done >= m_wanted)
            m_loop.quit();
    }
    void slotLost(int slot) override
    {
        if (JsonWanted())
            return PrintJson({{QStringLiteral("slot"), slot + 1},
                              {QStringLiteral("address"), m_s.slotAddress[slot]},
                              {QStringLiteral("disconnected"), true}});
        std::printf("slot=%d address=%d disconnected\n", slot + 1, m_s.slotAddress[slot]);
        std::fflush(stdout);
    }
    void monitoringStopped() override
    {
        allLost = true;
        m_loop.quit();
    }
    void portOpenFailed(const QString& text) override
    {
        std::fprintf(stderr, "kxctl monitor: %s\n", qPrintable(text));
    }
    void portLost(const QString& text) override
    {
        std::fprintf(stderr, "kxctl monitor: %s\n", qPrintable(text));
        allLost = true;
        m_loop.quit();
    }

    static QString ModelText(int model)
    {
        return (model >= 'A' && model <= 'Z') ? QString(QChar(model)) : QStringLiteral("?");
    }

    bool allLost = false;

private:
    void PrintCycleJson()
    {
        QJsonArray slotList;
        for (int i = 0; i < MonitorSlots; ++i)
            if (m_s.slotConnected[i])
                slotList.append(MonitorSlotJson(i + 1, m_s.slotAddress[i], ModelText(m_s.slotState[i].slotModel),
                                             m_s.slotState[i].pvText, m_s.slotState[i].svText));
        PrintJson({{QStringLiteral("cycle"), m_done + 1}, {QStringLiteral("slots"), slotList}});
    }

    const MonitorLinkState& m_s;
    int m_wanted;
    int m_done = 0;
    QEventLoop& m_loop;
};

}  // namespace

int RunMonitor(const QStringList& args)
{
    LineArgs lineArgs;
    int cycles = 0;
    QList<int> addresses;
    for (int i = 0; i < args.size(); ++i) {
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
    PrintingView view(state, cycles, loop);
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
    link.setView(nullptr);
    CloseAfterReply(link);
    return lostAll ? ExitAllLost : ExitOk;
}

}  // namespace kx::cli
