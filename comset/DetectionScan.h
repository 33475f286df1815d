// The search for controllers on the main port: every station address of a
// range probed with every combination of the line settings left open, one
// read of register 4701H each, two ticks for an answer. The detection panel
// and `kxctl scan` both drive it.
#pragma once

#include "SetupPort.h"

#include "comset/DetectionPresets.h"
#include "codec/LinkTiming.h"
#include "serial/SerialPort.h"

#include <QList>
#include <QObject>
#include <QString>

namespace kx {

class DetectionScan : public QObject {
    Q_OBJECT
public:
    // The assumed time of one probe for the estimate, in milliseconds.
    static constexpr int EstimateMsPerProbe = 183;

    struct Found {
        int address = 0;
        int combination = 0;
        QString addressText;   // grid column 1, "01H"
        QString protocolText;  // grid column 2, " 9600,7,O,1,ASCII"
    };

    // Every probe goes through the line's engine (LineEngine::of(mainPort,
    // clock)): it frames the answers, drops noise and late tails, and waits
    // for quiet after opening, after each change of line settings and after
    // a probe that got no clean answer.
    DetectionScan(SerialPort& mainPort, LinkTiming& timing, QObject* parent = nullptr,
                  Clock& clock = SystemClock::instance());

    // Starts a search on COM `portNumber` over the range of `presets`, or over
    // first..last when both are given. False (errorString() set, nothing held)
    // when the port cannot be opened or the line is held by another window.
    bool start(const DetectionPresets& presets, int portNumber, int first = 0, int last = 0);
    // Ends a running search ("Search abort,Found n items").
    void cancel();

    bool running() const { return m_running; }
    int foundCount() const { return int(m_found.size()); }
    const QList<Found>& found() const { return m_found; }
    int triesDone() const { return m_triesDone; }
    int totalTries() const { return m_totalTries; }
    // The combination being tried; after the search, the last one tried.
    int combination() const { return m_combination; }
    int probeAddress() const { return m_probeAddress; }
    int firstAddress() const { return m_first; }
    int lastAddress() const { return m_last; }
    // Combinations probed so far, counting the one in progress.
    int combinationsVisited() const { return m_visited; }
    QString statusText() const { return m_status; }
    QString errorString() const { return m_error; }
    // The port's text when its device went away during the search (the
    // search then ended with it as its status), else empty.
    QString portLostText() const { return m_lostText; }

    // The probe of station `address` (only its low byte goes out).
    static QByteArray ProbeFrame(int address, bool rtu);
    // "Estimate time left : " with minutes (when any) and seconds.
    static QString TimeLeftText(int totalTries, int triesDone);
    // Whether a reply the engine framed and judged shows the station
    // `address` answering the probe (station 256, probed as 00, never does).
    static bool IsAnswer(const LineResult& result, int address);

signals:
    void statusChanged(const QString& text);
    void timeLeftChanged(const QString& text);
    void progress(int triesDone, int totalTries);
    void controllerFound(int row, const DetectionScan::Found& found);
    // The search ended: completed (true), or cancelled or its port lost (false).
    void finished(bool completed);

private:
    void sendProbe();
    void onPortLost(const QString& text);
    void replyDone(const LineResult& result);
    void setStatus(const QString& text);

    SerialPort& m_port;
    LinkTiming& m_timing;
    DetectionPresets m_presets;
    SetupPort m_setup;
    int m_portNumber = 0;
    bool m_running = false;
    int m_first = 1, m_last = 247;
    int m_totalTries = 0;
    int m_triesDone = 0;
    int m_combination = 0;
    int m_probeAddress = 0;
    int m_visited = 0;
    QString m_comboText;
    QString m_status;
    QString m_error;
    QString m_lostText;
    QList<Found> m_found;
};

}  // namespace kx
