/*
 * Turns the polling engine's callbacks into messages for each address, and feeds remote writes
 * back into the same engine. Incoming values pass through takeValues, makeState and publishState,
 * and the tick sends again what could not go out. A write waits in m_writes, whose front entry is
 * the only one in progress; page reads and write completions move it through its stages until
 * finishWrite reports it and starts the next. A slot number indexes m_slots and the address list
 * alike, so an address keeps its position once added.
 */
#include "serve/mqtt/MqttLine.h"

#include "monitor/link/MonitorLink.h"
#include "monitor/link/SlotJson.h"
#include "monitor/page/ParamPageModel.h"
#include "serial/Clock.h"
#include "serve/mqtt/StateJson.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimeZone>

#include <cstdio>

namespace kx::mqtt {

namespace {

// A remote write is never asked anything: a question is answered no.
class DeclinePrompts : public UserPrompts {
public:
    // Texts shown here are dropped; a remote write gets its reason from the editor's outcome or
    // from showErrorMessage instead.
    void message(const QString&, const QString&) override {}
    void error(const QString&) override {}
    bool confirm(const QString&, const QString&) override { return false; }

protected:
    QString askOpenFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString askSaveFileName(const QString&, const QString&, const QString&) override { return {}; }
};

// Longer than any value a controller shows; anything longer is refused
// before it is looked at.
constexpr int MaxPayloadBytes = 32;

bool IsNumberText(const QString& text)
{
    // Sign, one to six digits, then up to four decimals: "-12.5" passes, while ".5", "1e3" and
    // "1234567" do not. The caller trims the text first, since spaces would fail the match.
    static const QRegularExpression number(QStringLiteral("^[+-]?\\d{1,6}(\\.\\d{1,4})?$"));
    return number.match(text).hasMatch();
}

// What the page shows for the control once read back: a number when it is
// one, else its text ("Stop").
QJsonValue ReadBack(const ParamPage& page, const QString& control)
{
    // ShownNumber gives null for text that is not a number, and that is what selects the trimmed
    // text as the answer.
    const QString text = page.shownText(control);
    const QJsonValue v = ShownNumber(text);
    return v.isNull() ? QJsonValue(text.trimmed()) : v;
}

// The values of a slot that its state JSON is made from, packed: most
// replies change none of them, and then no JSON is made.
QByteArray ValuesSeen(const MonitorLinkView& st, int slot)
{
    const SlotState& s = st.slotState(slot);
    // Compared only with an earlier packing made by this same process, so the raw byte order of
    // the ints does not matter. A value left out of this list would not cause a publish by itself
    // when it changes; it would wait for the periodic one.
    const int words[] = {st.slotConnected(slot), st.slotIdentified(slot), FamilyLetter(s.slotFamily),
                         s.firmwareVersion, s.slotDecimals, s.output1, s.output2, s.heatCool, s.runStop,
                         s.statusByte, s.programRunning, s.eventStates, s.optionWord, s.kxcOut1Select,
                         s.kxcOut2Select, s.ct1Current, s.ct2Current, s.remoteInput};
    QByteArray out(reinterpret_cast<const char*>(words), sizeof words);
    // The zero byte keeps the two texts apart: without it "1" and "23" would pack the same as "12"
    // and "3".
    out += s.pvText.toUtf8() + '\0' + s.svText.toUtf8();
    return out;
}

}  // namespace

// The page model is built on the link, so the link comes first, and the link's page routes need
// the page's decoder, so they are set after both exist. The timers are only prepared here; start()
// sets them running. The port and the clock are held by others and must outlive this object.
MqttLine::MqttLine(SerialPort& port, Clock& clock, const CommSettings& settings, Options options, Publish publish,
                   QObject* parent)
    : QObject(parent), m_opt(std::move(options)), m_publish(std::move(publish)), m_clock(clock), m_settings(settings),
      m_prompts(std::make_unique<DeclinePrompts>())
{
    m_log = [](const QString& text) {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        std::fflush(stderr);
    };
    m_link = std::make_unique<MonitorLink>(port, clock, m_settings, m_timing);
    if (m_opt.lineClient > 0)
        m_link->JoinLine(m_opt.lineClient);
    m_page = std::make_unique<ParamPageModel>(*m_link, *m_prompts);
    m_page->setView(this);
    m_link->setView(this);
    m_link->setPageRoutes(&m_page->decoder);
    m_link->ResetMonitorState();
    m_tick.setInterval(250);
    connect(&m_tick, &QTimer::timeout, this, &MqttLine::tick);
    m_reconnect.setInterval(m_opt.reconnectMs);
    connect(&m_reconnect, &QTimer::timeout, this, &MqttLine::reconnectLost);
}

MqttLine::~MqttLine()
{
    stop();
}

const MonitorLinkView& MqttLine::view() const
{
    return m_link->view();
}

// Connects the first MonitorSlots addresses at most. A false result does not end the service: both
// timers run by then, so reconnectLost goes on trying the slots until stop() is called.
bool MqttLine::start()
{
    const int n = std::min<int>(int(m_opt.addresses.size()), MonitorSlots);
    for (int i = 0; i < n; ++i)
        m_link->SetSlotAddress(i, m_opt.addresses[i]);
    bool any = false;
    // ConnectSlot stands on the left of the || so that it is called for each slot; the other way
    // round, the first success would skip the rest.
    for (int i = 0; i < n; ++i)
        any = m_link->ConnectSlot(i) || any;
    // Cleared only after the first connects, so a port failure reported during them is kept in
    // m_lastPortError for the caller and not logged as well.
    m_stopped = false;
    m_tick.start();
    m_reconnect.start();
    if (!any) {
        m_error = m_lastPortError.isEmpty() ? m_link->errorText() : m_lastPortError;
        return false;
    }
    return true;
}

bool MqttLine::addAddress(int address)
{
    const int slot = int(m_opt.addresses.size());
    if (slot >= MonitorSlots)
        return false;
    m_opt.addresses << address;
    // Before start() only the list grows, and start() connects the new slot with the others.
    if (!m_stopped) {
        m_link->SetSlotAddress(slot, address);
        m_link->ConnectSlot(slot);
    }
    return true;
}

void MqttLine::stop()
{
    if (!m_link || m_stopped)
        return;
    // Does nothing on a second call. The view and the routes are taken away before the port is
    // closed, so that closing it does not call back into this object while it stops, perhaps from
    // its destructor.
    m_stopped = true;
    m_tick.stop();
    m_reconnect.stop();
    m_link->setView(nullptr);
    m_link->setPageRoutes(nullptr);
    m_link->CloseMonitorPort();
}

QString MqttLine::topic(int address, const char* leaf) const
{
    return QString::number(address) + u'/' + QLatin1String(leaf);
}

int MqttLine::slotOf(int address) const
{
    // Gives -1 for an address that has no slot, which requestWrite turns into a refusal.
    const int n = std::min<int>(int(m_opt.addresses.size()), MonitorSlots);
    for (int i = 0; i < n; ++i)
        if (m_opt.addresses[i] == address)
            return i;
    return -1;
}

// --- state and availability ---

void MqttLine::makeState(int slot)
{
    Slot& s = m_slots[size_t(slot)];
    const bool on = view().slotConnected(slot) && view().slotIdentified(slot);
    QJsonObject o = StateJson(m_opt.firstSlot + slot, m_opt.addresses[slot], view().slotState(slot), on, 0);
    // Serialised before the time goes in, so two replies with equal values compare equal though
    // they came at different moments. The stored state is replaced in either case, but only a
    // difference sets pending, and only a successful publish clears it.
    const QByteArray compared = QJsonDocument(o).toJson(QJsonDocument::Compact);
    // Zero means no reply has come yet, and the state then carries no time.
    if (s.replyAtMs > 0)
        o.insert(QStringLiteral("time"), IsoTimeMs(QDateTime::fromMSecsSinceEpoch(s.replyAtMs, Qt::UTC)));
    s.state = o;
    if (compared != s.compared) {
        s.compared = compared;
        s.pending = true;
    }
}

// When the publish fails, pending and publishedAtMs stay as they were, so a changed state is tried
// again on the next tick. publishedAtMs is on the injected clock, which tick() also reads, whereas
// replyAtMs is wall-clock time for the JSON; the two must not be compared.
void MqttLine::publishState(int slot)
{
    Slot& s = m_slots[size_t(slot)];
    if (s.state.isEmpty())
        return;
    const QByteArray payload = QJsonDocument(s.state).toJson(QJsonDocument::Compact);
    if (m_publish(topic(m_opt.addresses[slot], "state"), payload, true)) {
        s.pending = false;
        s.publishedAtMs = m_clock.nowMs();
        ++m_published;
    }
}

// Sends only changes. availabilityKnown lets the first "offline" out, which would otherwise look
// like no change because online starts false. The flags are set even if the publish fails;
// publishAll sends the availability again after a reconnect.
void MqttLine::setAvailability(int slot, bool online)
{
    Slot& s = m_slots[size_t(slot)];
    if (s.availabilityKnown && s.online == online)
        return;
    s.availabilityKnown = true;
    s.online = online;
    m_publish(topic(m_opt.addresses[slot], "availability"),
              online ? QByteArrayLiteral("online") : QByteArrayLiteral("offline"), true);
}

void MqttLine::publishAll()
{
    const int n = std::min<int>(int(m_opt.addresses.size()), MonitorSlots);
    for (int i = 0; i < n; ++i) {
        Slot& s = m_slots[size_t(i)];
        // A slot that has neither answered nor been lost has nothing to announce yet.
        if (!s.availabilityKnown)
            continue;
        m_publish(topic(m_opt.addresses[i], "availability"),
                  s.online ? QByteArrayLiteral("online") : QByteArrayLiteral("offline"), true);
        publishState(i);
    }
}

void MqttLine::slotValuesUpdated(int slot, int kind)
{
    // The engine may report a slot that has no address here, and the address list is indexed by
    // slot further on.
    if (!view().validSlot(slot) || slot >= m_opt.addresses.size())
        return;
    Slot& s = m_slots[size_t(slot)];
    s.replyAtMs = QDateTime::currentMSecsSinceEpoch();
    // A controller's values come in one block at a time: until a whole
    // cycle of them is in, a state would show the blocks not yet read as
    // zeros and every alarm on. The model's details (kind 1) are read just
    // before the cycle starts again from its first block, so the next end
    // of a cycle brings all of it.
    if (kind == 1)
        s.cycleStarted = true;
    // Once a full cycle has been read, each later block is taken as it arrives, without waiting
    // for the cycle to end.
    if (s.whole)
        takeValues(slot);
}

void MqttLine::pollCycleCompleted()
{
    const int n = std::min<int>(int(m_opt.addresses.size()), MonitorSlots);
    for (int i = 0; i < n; ++i) {
        Slot& s = m_slots[size_t(i)];
        // The end of a cycle counts only if the details came before it; a cycle that was already
        // under way when the controller appeared is passed over.
        if (s.cycleStarted && !s.whole && view().slotConnected(i)) {
            s.whole = true;
            takeValues(i);
        }
    }
}

void MqttLine::takeValues(int slot)
{
    Slot& s = m_slots[size_t(slot)];
    QByteArray seen = ValuesSeen(view(), slot);
    // Equal values are skipped only while the slot is online; an offline slot goes on, so that its
    // availability can be raised.
    if (seen == s.seen && s.online)
        return;  // nothing the state shows changed (its time is renewed when it is published)
    s.seen = std::move(seen);
    makeState(slot);
    if (!s.online && view().slotIdentified(slot))
        setAvailability(slot, true);
    // Listeners get the signal before the state is published below. It is not repeated until
    // slotLost clears the flag.
    if (!s.announced && IsServed(view().slotState(slot).slotFamily)) {
        s.announced = true;
        emit controllerIdentified(m_opt.addresses[slot], s.state);
    }
    if (s.pending)
        publishState(slot);
}

void MqttLine::slotLost(int slot)
{
    if (!view().validSlot(slot) || slot >= m_opt.addresses.size())
        return;
    m_log(QStringLiteral("MQTT: %1 address %2 does not answer").arg(m_opt.name).arg(m_opt.addresses[slot]));
    Slot& s = m_slots[size_t(slot)];
    // Clearing these makes the controller go through a whole cycle again before its values are
    // published, and lets it be announced anew.
    s.announced = false;
    s.cycleStarted = false;
    s.whole = false;
    s.seen.clear();
    makeState(slot);
    setAvailability(slot, false);
    publishState(slot);
    // Only a write already under way fails here. Those still queued for this slot are judged by
    // nextWrite when their turn comes.
    if (!m_writes.empty() && m_writes.front().slot == slot && m_writes.front().stage > 0)
        finishWrite(false, QStringLiteral("the controller stopped answering"));
}

void MqttLine::tick()
{
    const qint64 now = m_clock.nowMs();
    const int n = std::min<int>(int(m_opt.addresses.size()), MonitorSlots);
    for (int i = 0; i < n; ++i) {
        Slot& s = m_slots[size_t(i)];
        // Back after a loss but not yet read whole: its offline state
        // stands until then.
        if (s.state.isEmpty() || (!s.whole && view().slotConnected(i)))
            continue;
        // With a period of 60000, a state published at 10000 goes out again on the first tick at
        // or after 70000, changed or not. This holds for an offline slot too, whose time stays
        // that of its last reply.
        if (s.pending || now - s.publishedAtMs >= m_opt.periodMs) {
            makeState(i);  // the time of the latest reply
            publishState(i);
        }
    }
    // One deadline covers all the stages of a write; it is set once, in nextWrite.
    if (!m_writes.empty() && m_writes.front().stage > 0 && now >= m_writes.front().deadlineMs)
        finishWrite(false, QStringLiteral("no answer from the controller in time"));
}

void MqttLine::reconnectLost()
{
    const int n = std::min<int>(int(m_opt.addresses.size()), MonitorSlots);
    // Also covers slots whose first connect in start() failed.
    for (int i = 0; i < n; ++i)
        if (!view().slotConnected(int(i)))
            m_link->ConnectSlot(i);
}

void MqttLine::showErrorMessage(const QString& text, bool)
{
    // Kept as the reason for a failed write; stepWrite clears it before each edit so that an older
    // message is not reported.
    m_lastEngineError = text;
}

void MqttLine::portOpenFailed(const QString& text)
{
    // At start the caller says it; later tries say it once.
    if (text != m_lastPortError && !m_stopped)
        m_log(QStringLiteral("MQTT: %1 cannot be opened: %2").arg(m_opt.name, text));
    m_lastPortError = text;
}

void MqttLine::portLost(const QString& text)
{
    m_log(QStringLiteral("MQTT: %1").arg(text));
    m_lastPortError = text;
    const int n = std::min<int>(int(m_opt.addresses.size()), MonitorSlots);
    // Losing the port takes all slots offline together, where slotLost deals with one.
    for (int i = 0; i < n; ++i) {
        Slot& s = m_slots[size_t(i)];
        s.seen.clear();
        s.cycleStarted = false;  // read whole again once the line is back
        s.whole = false;
        makeState(i);
        setAvailability(i, false);
        publishState(i);
    }
    // The active write fails whichever slot it is for, because all of them share the port.
    if (!m_writes.empty() && m_writes.front().stage > 0)
        finishWrite(false, text);
}

// --- remote writes ---

bool MqttLine::IsWritable(const QString& what)
{
    // Accepts "alm1_high" but not "alm4_low". stepWrite cuts the alarm number and the side out of
    // this form, so a new name here needs a branch there.
    static const QRegularExpression names(QStringLiteral("^(sv|run|alm[123]_(high|low))$"));
    return names.match(what).hasMatch();
}

void MqttLine::requestWrite(int address, const QString& what, const QByteArray& payload)
{
    Write w;
    w.address = address;
    w.what = what;
    w.slot = slotOf(address);
    // Checked before the payload is decoded; the result then gives only the size, such as "(40
    // bytes)", in place of the text.
    if (payload.size() > MaxPayloadBytes) {
        w.asked = QStringLiteral("(%1 bytes)").arg(payload.size());
        return publishResult(w, false, QStringLiteral("the value is too long (%1 bytes)").arg(payload.size()), {},
                             false);
    }
    w.asked = QString::fromUtf8(payload);
    const QString value = w.asked.trimmed();
    if (w.slot < 0)
        return publishResult(w, false, QStringLiteral("address %1 is not polled on %2").arg(address).arg(m_opt.name),
                             {}, false);
    if (!IsWritable(what))
        return publishResult(w, false, QStringLiteral("%1 cannot be set remotely").arg(what), {}, false);
    if (what == QLatin1String("run")) {
        // Case and surrounding spaces are ignored: " ON " becomes "Run" and "0" becomes "Stop",
        // the item texts handed to the page's editor.
        const QString v = value.toLower();
        if (v == QLatin1String("run") || v == QLatin1String("1") || v == QLatin1String("on"))
            w.text = QStringLiteral("Run");
        else if (v == QLatin1String("stop") || v == QLatin1String("0") || v == QLatin1String("off"))
            w.text = QStringLiteral("Stop");
        else
            return publishResult(w, false, QStringLiteral("run takes run or stop (1 or 0)"), {}, false);
    } else {
        if (!IsNumberText(value))
            return publishResult(w, false, QStringLiteral("'%1' is not a number").arg(value), {}, false);
        w.text = value;
    }
    // The limit of eight includes the write in progress.
    if (m_writes.size() >= 8)
        return publishResult(w, false, QStringLiteral("too many writes are waiting on %1").arg(m_opt.name), {}, false);
    m_writes.push_back(w);
    // A size of one means that nothing was under way, so this write starts now. Otherwise
    // finishWrite reaches it once those ahead are done.
    if (m_writes.size() == 1)
        nextWrite();
}

void MqttLine::nextWrite()
{
    // Refused writes are reported and dropped until one can start or the queue is empty.
    while (!m_writes.empty()) {
        Write& w = m_writes.front();
        QString refusal;
        const MonitorLinkView& v = view();
        if (!v.slotConnected(w.slot) || !v.slotIdentified(w.slot) || !IsServed(v.slotState(w.slot).slotFamily))
            refusal = QStringLiteral("no identified controller answers at address %1").arg(w.address);
        else if (v.job().running())
            refusal = QStringLiteral("a job runs on %1").arg(m_opt.name);
        if (!refusal.isEmpty()) {
            // Reported before the pop, since w refers to the front entry.
            publishResult(w, false, refusal, {}, false);
            m_writes.pop_front();
            continue;
        }
        // The write goes to the controller identified now; the page read
        // that comes first identifies it again.
        w.model = view().slotState(w.slot).slotFamily;
        w.version = view().slotState(w.slot).firmwareVersion;
        w.stage = 1;
        w.deadlineMs = m_clock.nowMs() + m_opt.writeTimeoutMs;
        w.pageReadsAt = m_pageReads;
        // Either call leads to a page read of this slot; pageReadCompleted takes the write on from
        // there.
        if (view().activeSlot() != w.slot)
            m_link->SelectSlot(w.slot);
        else
            m_link->requestPageRefresh();
        return;
    }
}

void MqttLine::pageReadCompleted()
{
    ++m_pageReads;
    if (m_writes.empty())
        return;
    Write& w = m_writes.front();
    // The page must belong to the write's slot, as a read of another slot's page may end first.
    if (w.stage == 1 && view().pageSlot() == w.slot)
        stepWrite();
    else if (w.stage == 3 && m_pageReads >= w.pageReadsAt + w.pageReadsNeeded)
        finishWrite(true, {}, ReadBack(m_page->page, w.control));
}

void MqttLine::stepWrite()
{
    Write& w = m_writes.front();
    // The page read has just identified the controller again. If another model or version now
    // answers at the address, the value was meant for a different device and is not sent.
    const SlotState& st = view().slotState(w.slot);
    if (!view().slotIdentified(w.slot) || view().slotAddress(w.slot) != w.address || st.slotFamily != w.model
        || st.firmwareVersion != w.version)
        return finishWrite(false, QStringLiteral("the controller at address %1 is not the one identified before")
                                      .arg(w.address));
    ParamPage& page = m_page->page;
    QStringList candidates;
    if (w.what == QLatin1String("sv")) {
        candidates = {QStringLiteral("SV")};
    } else if (w.what == QLatin1String("run")) {
        candidates = {QStringLiteral("RunStop"), QStringLiteral("RunStopX")};
    } else {
        // For "alm2_high", n is "2" and the candidates are "UpLimit2" and "UpLimitX2". The first
        // one that the page both has and shows is used.
        const QString n = w.what.mid(3, 1);
        const bool high = w.what.endsWith(QLatin1String("high"));
        candidates = {(high ? QStringLiteral("UpLimit") : QStringLiteral("DnLimit")) + n,
                      (high ? QStringLiteral("UpLimitX") : QStringLiteral("DnLimitX")) + n};
    }
    for (const QString& c : candidates)
        if (page.has(c) && page.isShown(c)) {
            w.control = c;
            break;
        }
    if (w.control.isEmpty())
        return finishWrite(false, QStringLiteral("%1 has no %2 on this controller").arg(
                                      MonitorLink::FamilyName(w.model), w.what));
    if (!page.isUsable(w.control))
        return finishWrite(false, QStringLiteral("%1 cannot be changed on this controller now").arg(w.what));
    m_lastEngineError.clear();
    const ParamPageEditor::Outcome out = m_page->editor.Apply(w.control, w.text);
    switch (out.kind) {
    case ParamPageEditor::Outcome::Queued:
        // From here writeFinished is awaited, and the register tells this write's completion from
        // others. The stage also makes the result carry "written", even if the write then fails.
        w.stage = 2;
        w.reg = out.reg;
        return;
    case ParamPageEditor::Outcome::Refused:
    case ParamPageEditor::Outcome::Invalid:
        return finishWrite(false, out.message);
    case ParamPageEditor::Outcome::Local:
    case ParamPageEditor::Outcome::Ignored:
        // Already so (a list set to the item it shows): nothing was sent.
        return finishWrite(true, {}, ReadBack(page, w.control));
    }
}

void MqttLine::writeFinished(int reg, int errorState)
{
    if (m_writes.empty())
        return;
    Write& w = m_writes.front();
    // Completions of other registers, or ones that come in another stage, are not this write's.
    if (w.stage != 2 || reg != w.reg)
        return;
    if (errorState != ErrNone)
        return finishWrite(false, m_lastEngineError.isEmpty() ? QStringLiteral("the controller refused the write")
                                                              : m_lastEngineError);
    w.stage = 3;
    w.pageReadsAt = m_pageReads;
    // A page read under way when the write ended still holds groups read
    // before it: the one after it shows the controller's answer.
    w.pageReadsNeeded = view().requestKind() >= 15 ? 2 : 1;
    m_link->requestPageRefresh();
}

void MqttLine::finishWrite(bool ok, const QString& reason, const QJsonValue& readBack)
{
    if (m_writes.empty())
        return;
    // Copied because the pop destroys the entry. Callers must not use a reference to the front
    // after this call: nextWrite may already have started or refused the following writes.
    const Write w = m_writes.front();
    m_writes.pop_front();
    publishResult(w, ok, reason, readBack, w.stage >= 2);
    nextWrite();
}

// Reports a refusal and a finished write alike, with "read_back" on success and "reason" on
// failure.
void MqttLine::publishResult(const Write& w, bool ok, const QString& reason, const QJsonValue& readBack, bool written)
{
    QJsonObject o{{QStringLiteral("what"), w.what}, {QStringLiteral("asked"), w.asked}, {QStringLiteral("ok"), ok}};
    if (written)
        o.insert(QStringLiteral("written"), w.text);
    if (ok)
        o.insert(QStringLiteral("read_back"), readBack);
    else
        o.insert(QStringLiteral("reason"), reason);
    o.insert(QStringLiteral("time"), IsoTimeMs(QDateTime::currentDateTimeUtc()));
    m_log(QStringLiteral("MQTT: %1 address %2 set/%3 %4: %5")
              .arg(m_opt.name)
              .arg(w.address)
              .arg(w.what, w.asked.left(40), ok ? QStringLiteral("done") : reason));
    // Not retained, so a later subscriber does not take an old outcome for a new one. A result
    // that cannot go out now is not sent again.
    m_publish(topic(w.address, "result"), QJsonDocument(o).toJson(QJsonDocument::Compact), false);
}

}  // namespace kx::mqtt
