/*
 * Turns the chunks a tap reports into decoded rows and offers them to a Qt view as a flat table.
 * traffic() decodes into the queue m_held and starts a one-shot timer; commit() numbers the queued
 * rows, moves them to m_rows and puts the numbers of those that pass the filter into m_shown.
 * Numbers in m_rows run without gaps from m_firstSeq, so a shown number becomes an index by
 * subtraction, and code that trims or clears must keep m_firstSeq in step. Frames are counted on
 * arrival, so neither pause nor filter changes the counts.
 */
#include "TrafficLog.h"

#include "codec/AtomicFile.h"

#include <QColor>

#include <utility>

namespace kx {

namespace {
int LinkSlot(TrafficLink link) { return int(link) % 3; }
}  // namespace

bool TrafficLog::Filter::accepts(const Row& r) const
{
    if (link != TrafficLink::None && r.record.link != link)
        return false;
    if (station >= 0 && r.decoded.station != station)
        return false;
    if (errorsOnly && r.decoded.severity == FrameSeverity::Normal)
        return false;
    return true;
}

TrafficLog::TrafficLog(FrameDecoder::RegisterNamer names, QObject* parent)
    : QAbstractTableModel(parent), m_decoder(std::move(names))
{
    m_batch.setSingleShot(true);
    m_batch.setInterval(BatchMs);
    connect(&m_batch, &QTimer::timeout, this, &TrafficLog::commit);
    m_sinceTraffic.start();
}

void TrafficLog::traffic(const FrameRecord& chunk)
{
    // Queued rows are newer than committed ones, so they are searched first, from the back, for
    // the latest reply on that link. If neither search finds one, the chunk falls through and
    // becomes a row of its own.
    if (chunk.lateVerdict) {
        // The verdict on a reply already listed: it goes on that row.
        auto amend = [&](Row& r) {
            // An exception or failure was counted on arrival and must not count twice.
            if (r.decoded.severity == FrameSeverity::Normal)
                ++m_counts[LinkSlot(r.record.link)].errors;
            r.record.error = chunk.error;
            r.decoded.severity = FrameSeverity::Failure;
        };
        for (auto it = m_held.rbegin(); it != m_held.rend(); ++it)
            if (it->record.link == chunk.link && it->record.direction == FrameDirection::FromControllers) {
                amend(*it);
                return;
            }
        for (auto it = m_rows.rbegin(); it != m_rows.rend() && it - m_rows.rbegin() < 64; ++it)
            if (it->record.link == chunk.link && it->record.direction == FrameDirection::FromControllers) {
                // Asked before amend(), which raises the severity and can change the answer.
                const bool shownBefore = m_filter.accepts(*it);
                amend(*it);
                if (shownBefore) {
                    // Still shown (errors only keeps failures): repaint its row.
                    const auto pos = std::lower_bound(m_shown.begin(), m_shown.end(), it->seq);
                    const int row = int(pos - m_shown.begin());
                    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
                } else if (m_filter.accepts(*it)) {
                    setFilter(m_filter);  // now passes "errors only": rebuild
                }
                emit countsChanged();
                return;
            }
    }
    const QList<FrameRecord> pieces = chunk.direction == FrameDirection::FromControllers
        ? FrameDecoder::SplitReceived(chunk)
        : QList<FrameRecord>{chunk};
    // The first chunk clears the mark whatever its direction, so after a request even a broken
    // reply counts as a fault.
    bool first = std::exchange(m_captureStart[LinkSlot(chunk.link)], false);
    for (const FrameRecord& piece : pieces) {
        Row r;
        r.record = piece;
        r.record.lateVerdict = false;
        r.decoded = m_decoder.decode(piece);
        // exchange() stands first so that the first piece uses up the mark even when it is a
        // proper frame.
        if (std::exchange(first, false) && r.decoded.kind == FrameKind::Unframed) {
            // The list began listening while a frame was on the line: its
            // head went by unheard, which says nothing about the line.
            r.decoded.severity = FrameSeverity::Normal;
            r.decoded.meaning = QStringLiteral("capture started mid-frame: %1 bytes of a frame already under way")
                                    .arg(piece.bytes.size());
        }
        const int slot = LinkSlot(piece.link);
        // -1 means nothing heard on this link yet; the row then keeps its own -1 and the column
        // stays blank.
        if (m_lastAt[slot] >= 0)
            r.sincePrevMs = piece.atMs - m_lastAt[slot];
        m_lastAt[slot] = piece.atMs;
        Counts& c = m_counts[slot];
        ++c.frames;
        if (r.decoded.severity != FrameSeverity::Normal)
            ++c.errors;
        if (piece.direction == FrameDirection::ToControllers) {
            ++c.exchanges;
            m_sentTimes[slot].push_back(piece.atMs);
        }
        m_latestAt = std::max(m_latestAt, piece.atMs);
        m_sinceTraffic.restart();
        m_held.push_back(std::move(r));
    }
    // A running timer is left alone: restarting it for frames less than 250 ms apart would put the
    // batch off without end.
    if (!m_batch.isActive())
        m_batch.start();
}

void TrafficLog::commit()
{
    if (!m_paused && !m_held.empty()) {
        // Make room first, so the view never holds more than the limit.
        const size_t incoming = std::min(m_held.size(), size_t(m_limit));
        if (m_held.size() > incoming) {
            m_dropped += m_held.size() - incoming;
            m_held.erase(m_held.begin(), m_held.begin() + ptrdiff_t(m_held.size() - incoming));
        }
        // With 4 rows kept, 3 coming and a limit of 5, 4 + 3 - 5 = 2 old rows go. As incoming is
        // at most the limit, this cannot exceed the rows there are.
        if (m_rows.size() + incoming > size_t(m_limit)) {
            const size_t drop = m_rows.size() + incoming - size_t(m_limit);
            dropOldestRows(drop);
            m_dropped += drop;
        }
        if (m_rows.empty())
            m_firstSeq = m_nextSeq;
        // Qt needs the range before the model changes, so the filter runs first. With 4 rows shown
        // and 2 new ones the range is 4 to 5; with none new there is no range to announce.
        std::vector<quint64> shownNew;
        for (Row& r : m_held) {
            r.seq = m_nextSeq++;
            if (m_filter.accepts(r))
                shownNew.push_back(r.seq);
        }
        if (!shownNew.empty())
            beginInsertRows({}, int(m_shown.size()), int(m_shown.size() + shownNew.size()) - 1);
        for (Row& r : m_held)
            m_rows.push_back(std::move(r));
        m_held.clear();
        m_shown.insert(m_shown.end(), shownNew.begin(), shownNew.end());
        if (!shownNew.empty())
            endInsertRows();
    } else if (m_paused) {
        enforceLimit();
    }
    // Keeps the requests of the last second of traffic time: with the latest frame at 5000, 4000
    // goes and 4001 stays.
    for (auto& times : m_sentTimes)
        while (!times.empty() && times.front() <= m_latestAt - 1000)
            times.pop_front();
    emit countsChanged();
}

// The count must not exceed m_rows.size(), and callers add to m_dropped themselves.
void TrafficLog::dropOldestRows(size_t count)
{
    if (count == 0)
        return;
    // m_shown is ascending, so the rows to go are at its front. With m_firstSeq 10 and a count of
    // 3, numbers below 13 go: of 10, 12 and 15 shown, two.
    const quint64 firstKept = m_firstSeq + count;
    size_t shownDrop = 0;
    while (shownDrop < m_shown.size() && m_shown[shownDrop] < firstKept)
        ++shownDrop;
    if (shownDrop > 0)
        beginRemoveRows({}, 0, int(shownDrop) - 1);
    m_shown.erase(m_shown.begin(), m_shown.begin() + ptrdiff_t(shownDrop));
    m_rows.erase(m_rows.begin(), m_rows.begin() + ptrdiff_t(count));
    m_firstSeq = firstKept;
    if (shownDrop > 0)
        endRemoveRows();
}

void TrafficLog::enforceLimit()
{
    // Paused: the rows held back still count against the limit; the oldest
    // shown rows go first, then the oldest held back.
    const size_t total = m_rows.size() + m_held.size();
    if (total <= size_t(m_limit))
        return;
    size_t drop = total - size_t(m_limit);
    // With 1 row committed, 7 held and a limit of 5, 3 must go: 1 from the list and 2 from the
    // queue.
    const size_t fromRows = std::min(drop, m_rows.size());
    dropOldestRows(fromRows);
    const size_t fromHeld = drop - fromRows;
    m_held.erase(m_held.begin(), m_held.begin() + ptrdiff_t(fromHeld));
    m_dropped += drop;
}

void TrafficLog::setLimit(int limit)
{
    // At least 1: a negative limit would become a huge number when cast to size_t.
    m_limit = std::max(1, limit);
    if (m_paused)
        enforceLimit();
    else
        commit();
}

void TrafficLog::setPaused(bool paused)
{
    m_paused = paused;
    if (!paused)
        commit();
}

void TrafficLog::captureResumed()
{
    for (bool& start : m_captureStart)
        start = true;
}

void TrafficLog::clear()
{
    beginResetModel();
    m_rows.clear();
    m_shown.clear();
    m_held.clear();
    // m_nextSeq runs on, so the empty list starts at the next number to be given. Filter and pause
    // stay as they are.
    m_firstSeq = m_nextSeq;
    m_dropped = 0;
    for (int i = 0; i < 3; ++i) {
        m_counts[i] = {};
        m_lastAt[i] = -1;
        m_sentTimes[i].clear();
        m_latestAt = 0;
    }
    m_decoder.forgetStations();
    endResetModel();
    emit countsChanged();
}

void TrafficLog::setFilter(const Filter& f)
{
    beginResetModel();
    // traffic() may pass m_filter itself here. Queued rows are left out below, as commit() tests
    // them when they come in.
    m_filter = f;
    m_shown.clear();
    for (const Row& r : m_rows)
        if (m_filter.accepts(r))
            m_shown.push_back(r.seq);
    endResetModel();
}

QString TrafficLog::summary()
{
    QStringList parts;
    for (TrafficLink link : {TrafficLink::Main, TrafficLink::Second}) {
        const Counts& c = m_counts[LinkSlot(link)];
        // The last number is the requests within the last second. Old times leave only in
        // commit(), so after 2 s of real time without a frame on either link 0 is shown instead.
        parts << QStringLiteral("%1: %2 frames, %3 errors, %4 exchanges/s")
                     .arg(FrameDecoder::LinkName(link))
                     .arg(c.frames)
                     .arg(c.errors)
                     .arg(m_sinceTraffic.elapsed() > 2000 ? 0 : m_sentTimes[LinkSlot(link)].size());
    }
    QString text = parts.join(QStringLiteral(" · "));
    text += QStringLiteral(" · %1 kept, %2 dropped").arg(keptRows()).arg(m_dropped);
    if (m_paused)
        text += QStringLiteral(" · paused (%1 new)").arg(m_held.size());
    return text;
}

template <typename Fn>
void TrafficLog::forEachKept(Fn fn) const
{
    for (const Row& r : m_rows)
        if (m_filter.accepts(r))
            fn(r);
    for (const Row& r : m_held)
        if (m_filter.accepts(r))
            fn(r);
}

QString TrafficLog::traceText(const QList<int>& shownRows) const
{
    QString text;
    for (int row : shownRows) {
        if (row < 0 || row >= int(m_shown.size()))
            continue;
        const Row& r = shownRow(row);
        text += FrameDecoder::TraceLine(r.record, r.decoded);
        text += u'\n';
    }
    return text;
}

bool TrafficLog::save(const QString& path, QString* error) const
{
    const bool csv = path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive);
    QByteArray out;
    // An estimate of 120 bytes a row, taken before the filter. The cap of 1,048,576 rows holds the
    // product at 125,829,120, within int.
    out.reserve(int(std::min<size_t>(m_rows.size() + m_held.size(), 1u << 20)) * 120);
    if (csv)
        out += FrameDecoder::CsvHeader().toUtf8() + '\n';
    forEachKept([&](const Row& r) {
        out += (csv ? FrameDecoder::CsvLine(r.record, r.decoded, r.sincePrevMs)
                    : FrameDecoder::TraceLine(r.record, r.decoded))
                   .toUtf8();
        out += '\n';
    });
    return AtomicFile::Write(path, out, error);
}

int TrafficLog::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_shown.size()); }
int TrafficLog::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant TrafficLog::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_shown.size()))
        return {};
    const Row& r = shownRow(index.row());
    if (role == Qt::BackgroundRole) {
        switch (r.decoded.severity) {
        case FrameSeverity::Failure: return QColor(0xFF, 0xC8, 0xC8);
        case FrameSeverity::Exception: return QColor(0xFF, 0xDD, 0x90);
        default: return {};
        }
    }
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    const DecodedFrame& d = r.decoded;
    switch (index.column()) {
    case ColTime: return FrameDecoder::TimeText(r.record.atMs);
    case ColSince: return r.sincePrevMs < 0 ? QVariant() : QVariant(r.sincePrevMs);
    case ColLink: return FrameDecoder::LinkName(r.record.link);
    case ColDirection:
        return r.record.direction == FrameDirection::ToControllers ? QStringLiteral("sent") : QStringLiteral("received");
    case ColStation: return d.station < 0 || d.kind == FrameKind::Unframed ? QVariant() : QVariant(d.station);
    case ColFunction:
        return d.function < 0 ? QString() : QStringLiteral("%1").arg(d.function, 2, 16, QLatin1Char('0')).toUpper();
    case ColMeaning: return d.meaning;
    case ColCheck: return d.checkText();
    case ColError: return r.record.error.trimmed();
    case ColBytes: return QString::fromLatin1(r.record.bytes.toHex(' ').toUpper());
    case ColText: {
        if (d.kind != FrameKind::Ascii)
            return {};
        // Works on a copy: the line ends go from the text here but stay in the record for the
        // Bytes column.
        QByteArray t = r.record.bytes;
        while (t.endsWith('\n') || t.endsWith('\r'))
            t.chop(1);
        return QString::fromLatin1(t);
    }
    default: return {};
    }
}

QVariant TrafficLog::headerData(int section, Qt::Orientation o, int role) const
{
    if (o != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // The section number is the index, so the names must keep the order of the Column values.
    static const char* const names[ColumnCount] = {"Time", "+ms", "Link", "Dir", "Station", "Fn", "Meaning",
                                                    "Check", "Error", "Bytes", "Text"};
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(names[section]) : QVariant();
}

}  // namespace kx
