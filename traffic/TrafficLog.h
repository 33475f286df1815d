// The traffic window's list: every frame the tap shows, decoded once as it
// arrives, kept up to a limit (the oldest drop out and are counted), and
// handed to the view in batches so that a busy line never waits for it.
// The view sees only the rows that pass the filter (link, station, errors
// only); Pause holds new rows back from the view while they are still kept
// and counted.
#pragma once

#include "codec/FrameDecoder.h"
#include "serial/TrafficTap.h"

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QTimer>
#include <deque>
#include <vector>

namespace kx {

class TrafficLog : public QAbstractTableModel, public TrafficObserver {
    Q_OBJECT
public:
    static constexpr int DefaultLimit = 100000;
    static constexpr int BatchMs = 250;

    enum Column { ColTime, ColSince, ColLink, ColDirection, ColStation, ColFunction, ColMeaning, ColCheck,
                  ColError, ColBytes, ColText, ColumnCount };

    struct Row {
        FrameRecord record;
        DecodedFrame decoded;
        qint64 sincePrevMs = -1;  // since the previous frame on its link
        quint64 seq = 0;
    };

    struct Filter {
        TrafficLink link = TrafficLink::None;  // None: both
        int station = -1;                      // -1: all
        bool errorsOnly = false;               // failures, exceptions, unframed bytes
        bool accepts(const Row& r) const;
    };

    explicit TrafficLog(FrameDecoder::RegisterNamer names = {}, QObject* parent = nullptr);

    // TrafficObserver: decodes and queues; the view gets it at the next batch.
    void traffic(const FrameRecord& chunk) override;

    // Moves the queued rows into the list now (the batch timer does it
    // every BatchMs; tests call it directly). Nothing moves while paused.
    void commit();

    void setLimit(int limit);
    int limit() const { return m_limit; }
    void setPaused(bool paused);
    bool paused() const { return m_paused; }
    void clear();
    // The tap was not listened to for a while (the window was closed): the
    // next chunk on each link may begin inside a frame.
    void captureResumed();
    void setFilter(const Filter& f);
    const Filter& filter() const { return m_filter; }

    // Counts over everything kept or held back (not only what is shown).
    struct Counts {
        quint64 frames = 0, errors = 0, exchanges = 0;
    };
    Counts counts(TrafficLink link) const { return m_counts[int(link) % 3]; }
    quint64 dropped() const { return m_dropped; }
    int keptRows() const { return int(m_rows.size() + m_held.size()); }
    // "main: 1200 frames, 3 errors, 41.5 exch/s · second: ... · 12 dropped"
    QString summary();

    const Row& shownRow(int row) const { return m_rows[m_shown[size_t(row)] - m_firstSeq]; }
    // The lines of rows as kxctl --trace writes them, and the CSV text.
    QString traceText(const QList<int>& shownRows) const;
    // Saves every kept row that passes the filter (held-back ones too):
    // ".csv" as one column per field, anything else in the --trace format.
    bool save(const QString& path, QString* error = nullptr) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;

signals:
    // After each batch that changed the counts.
    void countsChanged();

private:
    void enforceLimit();
    // Drops the oldest `count` kept rows, and those of them the view shows.
    void dropOldestRows(size_t count);
    template <typename Fn>
    void forEachKept(Fn fn) const;

    FrameDecoder m_decoder;
    int m_limit = DefaultLimit;
    bool m_paused = false;
    Filter m_filter;
    std::deque<Row> m_rows;        // committed, oldest first
    std::deque<quint64> m_shown;   // seq of the committed rows that pass the filter
    std::vector<Row> m_held;       // decoded, not yet committed
    quint64 m_firstSeq = 0;        // seq of m_rows.front()
    quint64 m_nextSeq = 0;
    quint64 m_dropped = 0;
    Counts m_counts[3];
    qint64 m_lastAt[3] = {-1, -1, -1};
    // Per link: nothing heard since the capture (re)started.
    bool m_captureStart[3] = {true, true, true};
    QTimer m_batch;
    // Exchanges per second: the requests of the last second of traffic time
    // per link; none once the line has been quiet for a while.
    std::deque<qint64> m_sentTimes[3];
    qint64 m_latestAt = 0;
    QElapsedTimer m_sinceTraffic;
};

}  // namespace kx
