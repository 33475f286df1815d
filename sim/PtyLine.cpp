#include "PtyLine.h"

#include <QSocketNotifier>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace kx {

PtyLine::PtyLine(SimBus& bus, QObject* parent) : SimLineServer(bus, parent) {}

PtyLine::~PtyLine() { stop(); }

bool PtyLine::start(QString* error)
{
    auto fail = [&](const char* what) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(QString::fromLatin1(what), QString::fromLocal8Bit(strerror(errno)));
        stop();
        return false;
    };
    m_master = posix_openpt(O_RDWR | O_NOCTTY);
    if (m_master < 0)
        return fail("posix_openpt");
    if (grantpt(m_master) != 0 || unlockpt(m_master) != 0)
        return fail("grantpt/unlockpt");
    const char* name = ptsname(m_master);
    if (!name)
        return fail("ptsname");
    m_slavePath = QString::fromLocal8Bit(name);
    m_slave = ::open(name, O_RDWR | O_NOCTTY);
    if (m_slave < 0)
        return fail("open slave");
    termios tio {};
    tcgetattr(m_slave, &tio);
    cfmakeraw(&tio);
    cfsetispeed(&tio, B9600);
    cfsetospeed(&tio, B9600);
    tcsetattr(m_slave, TCSANOW, &tio);
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    m_notifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { readMaster(); });
    return true;
}

void PtyLine::stop()
{
    delete m_notifier;
    m_notifier = nullptr;
    if (m_slave >= 0)
        ::close(m_slave);
    if (m_master >= 0)
        ::close(m_master);
    m_slave = m_master = -1;
}

int PtyLine::BaudFromSpeed(unsigned speed)
{
    switch (speed) {
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    default: return 0;
    }
}

ObservedLine PtyLine::observe() const
{
    ObservedLine o;
    termios tio {};
    if (tcgetattr(m_master, &tio) != 0)
        return o;
    o.baud = BaudFromSpeed(cfgetispeed(&tio));
    o.stopBits = (tio.c_cflag & CSTOPB) ? 2 : 1;
    o.parity = (tio.c_cflag & PARODD) ? 2 : 0;
    o.parityKnown = false;
    o.dataBitsKnown = false;
    return o;
}

void PtyLine::readMaster()
{
    QByteArray batch;
    char buf[4096];
    while (true) {
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n > 0) {
            batch.append(buf, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    if (!batch.isEmpty())
        received(batch, observe());
}

void PtyLine::send(const QByteArray& bytes)
{
    if (m_master < 0)
        return;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;  // nobody reads and the buffer is full: the reply is lost, as on a wire
        done += n;
    }
}

}  // namespace kx
