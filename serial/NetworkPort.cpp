#include "NetworkPort.h"

#include "codec/LinkTiming.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkProxy>
#include <cmath>

#ifdef __linux__
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace kx {

NetworkPort::NetworkPort(Resolver resolver, QObject* parent) : SerialPort(parent), m_resolver(std::move(resolver))
{
    // A device server on the plant network is reached directly, never
    // through a proxy configured for web traffic.
    m_socket.setProxy(QNetworkProxy::NoProxy);
    connect(&m_socket, &QTcpSocket::readyRead, this, &NetworkPort::onReadyRead);
    connect(&m_socket, &QTcpSocket::disconnected, this, &NetworkPort::onDropped);
    connect(&m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        if (m_socket.state() != QAbstractSocket::ConnectedState)
            onDropped();
    });
}

NetworkPort::~NetworkPort()
{
    m_open = false;
    m_socket.disconnect(this);
    m_socket.abort();
}

QString NetworkPort::Label(int com, const QString& address)
{
    return com > 0 ? QStringLiteral("COM%1 (%2)").arg(com).arg(address) : address;
}

QString NetworkPort::RawLineReason(const QString& label)
{
    return QStringLiteral("%1 is a raw TCP line: it runs at the settings its server is set to, which this program "
                          "cannot change (an rfc2217:// line can)")
        .arg(label);
}

QString NetworkPort::GatewayLineReason(const QString& label)
{
    return QStringLiteral("%1 is reached through a Modbus TCP gateway, which owns the line and its settings and "
                          "passes nothing but Modbus requests: stop the gateway and use the line directly")
        .arg(label);
}

NetworkAddress::Kind NetworkPort::kindNow() const
{
    if (m_open)
        return m_address.kind;
    NetworkAddress a;
    const QString text = m_resolver ? m_resolver(m_port) : QString();
    return NetworkAddress::Parse(text, &a) ? a.kind : NetworkAddress::Kind::Rfc2217;
}

QString NetworkPort::fixedLineReason() const
{
    const NetworkAddress::Kind kind = kindNow();
    if (kind == NetworkAddress::Kind::Rfc2217)
        return {};
    QString label = m_label;
    if (!m_open) {
        NetworkAddress a;
        NetworkAddress::Parse(m_resolver ? m_resolver(m_port) : QString(), &a);
        label = Label(m_port, a.toString());
    }
    return kind == NetworkAddress::Kind::Raw ? RawLineReason(label) : GatewayLineReason(label);
}

bool NetworkPort::modbusOnly() const { return kindNow() == NetworkAddress::Kind::ModbusTcp; }

void NetworkPort::setLineSettings(const LineSettings& s)
{
    const int keepParity = m_line.parity;
    m_line = s;
    if (s.parity == 3)
        m_line.parity = keepParity;
    if (isOpen() && m_address.kind == NetworkAddress::Kind::Rfc2217)
        sendRaw(TelnetComPort::LineCommands(m_line));
}

bool NetworkPort::open()
{
    if (m_lost)
        finishLoss();
    if (isOpen())
        return true;
    const QString text = m_resolver ? m_resolver(m_port).trimmed() : QString();
    if (text.isEmpty()) {
        m_error = QStringLiteral("COM%1: no such serial port").arg(m_port);
        return false;
    }
    NetworkAddress a;
    QString why;
    if (!NetworkAddress::Parse(text, &a, &why)) {
        m_error = QStringLiteral("Cannot open %1: %2").arg(Label(m_port, text), why);
        return false;
    }
    return openAddress(a);
}

bool NetworkPort::fail(const QString& why)
{
    m_error = QStringLiteral("Cannot open %1: %2").arg(m_label, why);
    m_opening = false;
    m_open = false;
    m_socket.abort();
    m_rx.clear();
    return false;
}

bool NetworkPort::openAddress(const NetworkAddress& address)
{
    if (m_opening) {
        m_error = QStringLiteral("%1 is being opened").arg(Label(m_port, address.toString()));
        return false;
    }
    close();
    m_address = address;
    m_label = Label(m_port, address.toString());
    m_telnet = TelnetComPort();
    m_rx.clear();
    m_mbap.clear();
    m_awaiting = false;
    m_lossDetail.clear();
    m_lost = false;
    m_opening = true;

    QElapsedTimer clock;
    clock.start();
    m_socket.connectToHost(address.host, address.port);
    const bool settled = waitFor([this] { return m_socket.state() == QAbstractSocket::ConnectedState
                                               || m_socket.state() == QAbstractSocket::UnconnectedState; },
                                 m_connectMs);
    if (m_socket.state() != QAbstractSocket::ConnectedState) {
        if (!settled)
            return fail(QStringLiteral("no answer within %1 s (Connection timed out)").arg(m_connectMs / 1000.0));
        return fail(m_socket.errorString());
    }
    const qint64 connectNs = clock.nsecsElapsed();
    // Requests are small and answered one at a time: send each at once
    // rather than waiting to fill a segment.
    m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    qint64 rttNs = connectNs;

    if (address.kind == NetworkAddress::Kind::Rfc2217) {
        clock.restart();
        sendRaw(TelnetComPort::Greeting() + TelnetComPort::LineCommands(m_line) + TelnetComPort::ControlCommands());
        waitFor([this] { return m_telnet.comPort() != TelnetComPort::Pending
                             || m_socket.state() != QAbstractSocket::ConnectedState; },
                m_negotiationMs);
        if (m_socket.state() != QAbstractSocket::ConnectedState)
            return fail(QStringLiteral("the server closed the connection during the Telnet negotiation"));
        if (m_telnet.comPort() == TelnetComPort::Refused)
            return fail(QStringLiteral("the server refused COM port control (RFC 2217); use tcp:// for a raw line"));
        if (m_telnet.comPort() == TelnetComPort::Pending)
            return fail(QStringLiteral("the server did not answer the COM port control offer (RFC 2217) within %1 s")
                            .arg(m_negotiationMs / 1000.0));
        rttNs = std::max(rttNs, clock.nsecsElapsed());
    }
    m_rttMs = std::max(1, int(std::ceil(double(rttNs) / 1e6)));
    m_opening = false;
    m_open = true;
    m_error.clear();
    // What arrived with the negotiation is line data like any other.
    if (!m_rx.isEmpty())
        QMetaObject::invokeMethod(this, [this] {
            if (m_open && !m_rx.isEmpty())
                emit dataAvailable(int(m_rx.size()));
        }, Qt::QueuedConnection);
    return true;
}

bool NetworkPort::waitFor(const std::function<bool()>& done, int ms)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    auto check = [&] {
        if (done())
            loop.quit();
    };
    const auto c1 = connect(&m_socket, &QTcpSocket::stateChanged, &loop, check);
    const auto c2 = connect(&m_socket, &QTcpSocket::readyRead, &loop, check, Qt::QueuedConnection);
    const auto c3 = connect(&m_socket, &QTcpSocket::errorOccurred, &loop, check);
    limit.start(ms);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    disconnect(c1);
    disconnect(c2);
    disconnect(c3);
    return done();
}

void NetworkPort::close()
{
    m_lost = false;
    m_open = false;
    m_triggers.stopAll();
    if (m_socket.state() != QAbstractSocket::UnconnectedState) {
        // Hand over what is queued (a last write), then let go at once.
        if (m_socket.state() == QAbstractSocket::ConnectedState)
            m_socket.flush();
        m_socket.abort();
    }
    m_rx.clear();
}

bool NetworkPort::isOpen() const { return m_open && !m_lost; }

void NetworkPort::onReadyRead()
{
    const QByteArray in = m_socket.readAll();
    ackPromptly();
    if (in.isEmpty() || (!m_open && !m_opening))
        return;
    QByteArray data;
    if (m_address.kind == NetworkAddress::Kind::Rfc2217) {
        QByteArray answer;
        data = m_telnet.feed(in, answer);
        if (!answer.isEmpty())
            sendRaw(answer);
    } else if (m_address.kind == NetworkAddress::Kind::ModbusTcp) {
        data = takeModbus(in);
        if (m_lost)
            return;
    } else {
        data = in;
    }
    if (data.isEmpty())
        return;
    m_rx += data;
    if (m_open && !m_lost)
        emit dataAvailable(int(m_rx.size()));
}

void NetworkPort::onDropped()
{
    if (!m_open || m_lost)
        return;
    // Like a device that went away: stop sending at once, report on the
    // next turn of the event loop (not inside the socket's own signal).
    m_lost = true;
    QMetaObject::invokeMethod(this, &NetworkPort::finishLoss, Qt::QueuedConnection);
}

void NetworkPort::finishLoss()
{
    if (!m_lost)
        return;
    m_socket.abort();
    m_open = false;
    m_lost = false;
    m_rx.clear();
    m_error = QStringLiteral("%1 was lost").arg(m_label);
    if (!m_lossDetail.isEmpty())
        m_error += QStringLiteral(": ") + m_lossDetail;
    m_lossDetail.clear();
    emit portLost(m_error);
}

int NetworkPort::addTimerTrigger() { return m_triggers.add(); }

void NetworkPort::setTimerTrigger(int handle, int ticks, bool on)
{
    int extra = m_open ? m_rttMs : 0;
    if (m_open && m_address.kind == NetworkAddress::Kind::ModbusTcp) {
        // A gateway shares its line: the request may wait for other
        // clients' exchanges before it goes out.
        extra += GatewayQueueAllowanceMs;
        if (on && m_armAfterPut) {
            m_replyTrigger = handle;
            m_armAfterPut = false;
        } else if (!on && handle == m_replyTrigger) {
            m_replyTrigger = 0;
        }
    }
    m_triggers.set(handle, std::max(1, ticks) * TickMs + extra, on);
}

void NetworkPort::sendRaw(const QByteArray& bytes)
{
    if (m_socket.state() != QAbstractSocket::ConnectedState)
        return;
    m_socket.write(bytes);
    m_socket.flush();
    ackPromptly();
}

void NetworkPort::ackPromptly()
{
    // A device server passes a reply on in pieces as they come off its
    // line, and many (a stock ser2net among them) leave Nagle's algorithm
    // on: each piece after the first waits until the one before is
    // acknowledged. Having just sent a request, this end holds its
    // acknowledgements back for tens of milliseconds in the hope of sending
    // them with its next data, which only goes out once the reply is
    // complete: every exchange would then wait for that timer. Quick
    // acknowledgement is not sticky (the kernel returns to holding them back
    // whenever this end sends), so it is asked for again after every write
    // and every read; after a read it also sends at once an acknowledgement
    // that is being held.
#if defined(__linux__) && defined(TCP_QUICKACK)
    const qintptr fd = m_socket.socketDescriptor();
    if (fd < 0)
        return;
    const int on = 1;
    ::setsockopt(int(fd), IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
#endif
}

void NetworkPort::putModbus(const QByteArray& frame)
{
    MbapFrame request;
    int address = 0;
    Framing framing = Framing::Rtu;
    QString why;
    // A frame that is no Modbus request (a checksum the link did not make,
    // a boot-loader record) has nothing a gateway could pass on: it is not
    // sent, and the link's time-out ends its wait.
    if (!SerialFrameToPdu(frame, &framing, &address, &request.pdu, &why)) {
        m_awaiting = false;
        return;
    }
    request.transaction = ++m_transaction;
    request.unit = uint8_t(address);
    m_framing = framing;
    m_unit = address;
    // Nobody answers a broadcast.
    m_awaiting = address != 0;
    m_armAfterPut = true;
    m_replyTrigger = 0;
    sendRaw(request.toBytes());
}

QByteArray NetworkPort::takeModbus(const QByteArray& in)
{
    m_mbap.feed(in);
    QByteArray data;
    for (;;) {
        MbapAssembler::Step step = m_mbap.next();
        if (step.status == MbapAssembler::Step::NeedMore)
            break;
        if (step.status == MbapAssembler::Step::Bad) {
            // Nothing after a broken header can be trusted: the connection
            // is dropped as if the gateway had gone.
            m_mbap.clear();
            m_lossDetail = QStringLiteral("the gateway sent no Modbus TCP (%1)").arg(step.why);
            onDropped();
            return {};
        }
        const MbapFrame& f = step.frame;
        if (!m_awaiting || f.transaction != m_transaction)
            continue;  // a late reply to a request whose wait has ended
        m_awaiting = false;
        const int fn = f.function();
        if (f.pdu.size() == 2 && (fn & 0x80) && (f.pdu[1] == 0x0A || f.pdu[1] == 0x0B)) {
            // The gateway's word for a station that did not answer (or a
            // line it cannot reach): the link's time-out, now rather than
            // after the wait it armed.
            if (m_replyTrigger)
                m_triggers.set(m_replyTrigger, 0, true);
            continue;
        }
        data += PduToSerialFrame(m_framing, f.unit, f.pdu);
    }
    return data;
}

void NetworkPort::putBlock(const QByteArray& data)
{
    if (!isOpen())
        return;
    if (m_address.kind == NetworkAddress::Kind::ModbusTcp)
        return putModbus(data);
    sendRaw(m_address.kind == NetworkAddress::Kind::Rfc2217 ? TelnetComPort::Escape(data) : data);
}

QByteArray NetworkPort::read(int count)
{
    if (count < 0 || count >= m_rx.size()) {
        QByteArray all;
        all.swap(m_rx);
        return all;
    }
    QByteArray part = m_rx.left(count);
    m_rx.remove(0, count);
    return part;
}

}  // namespace kx
