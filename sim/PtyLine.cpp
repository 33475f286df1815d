/*
 * Opens a pseudo-terminal pair, passes what arrives at the master to received() together with the
 * line settings, and writes replies back in send(). A second notifier follows opens and closes of
 * the slave through inotify; when the count falls to zero, resetLine() restores the settings saved
 * by start(). Both notifiers need a running event loop. stop() also cleans up after a start() that
 * failed halfway.
 */
#include "PtyLine.h"

#include <QSocketNotifier>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace kx {

PtyLine::PtyLine(SimBus& bus, QObject* parent) : SimLineServer(bus, parent) {}

PtyLine::~PtyLine() { stop(); }

bool PtyLine::start(QString* error)
{
    // The message is built from errno before stop() runs, since its close calls could overwrite
    // errno.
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
    m_baseline = new termios(tio);
    // readMaster() reads until nothing is left, and send() must not stall the event loop when the
    // buffer is full; both depend on a non-blocking master.
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    m_notifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { readMaster(); });
    // Without the watch the line still works; only a program killed while it
    // held the port leaves it unusable until the simulator restarts.
    m_watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // The watch begins after our own open of the slave, so m_openers leaves that one out and can
    // fall to zero while m_slave stays open.
    if (m_watch >= 0 && inotify_add_watch(m_watch, name, IN_OPEN | IN_CLOSE) >= 0) {
        m_watchNotifier = new QSocketNotifier(m_watch, QSocketNotifier::Read, this);
        connect(m_watchNotifier, &QSocketNotifier::activated, this, [this] { readWatch(); });
    } else if (m_watch >= 0) {
        ::close(m_watch);
        m_watch = -1;
    }
    return true;
}

void PtyLine::readWatch()
{
    alignas(inotify_event) char buf[4096];
    // Acted on only after the whole queue is read. If a close and a new open arrive together, the
    // open clears the flag again, and the new program keeps the settings it may already have made.
    bool lastGone = false;
    while (true) {
        const ssize_t n = ::read(m_watch, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        for (ssize_t i = 0; i + ssize_t(sizeof(inotify_event)) <= n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buf + i);
            if (e->mask & IN_OPEN) {
                ++m_openers;
                lastGone = false;
            }
            // The test for a positive count keeps a close without a counted open from driving it
            // below zero.
            if ((e->mask & IN_CLOSE) && m_openers > 0 && --m_openers == 0)
                lastGone = true;
            // Records vary in length: a fixed header, then e->len bytes of name.
            i += ssize_t(sizeof(inotify_event)) + e->len;
        }
    }
    if (lastGone)
        resetLine();
}

void PtyLine::resetLine()
{
    if (m_slave < 0 || !m_baseline)
        return;
    ::ioctl(m_slave, TIOCNXCL);
    tcsetattr(m_slave, TCSANOW, m_baseline);
    // Replies to a program that is gone must not reach the next one.
    tcflush(m_slave, TCIOFLUSH);
}

void PtyLine::stop()
{
    // The notifiers go before their descriptors are closed, so neither is left watching a closed
    // or reused number.
    delete m_notifier;
    m_notifier = nullptr;
    delete m_watchNotifier;
    m_watchNotifier = nullptr;
    if (m_watch >= 0)
        ::close(m_watch);
    m_watch = -1;
    m_openers = 0;
    delete m_baseline;
    m_baseline = nullptr;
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
    // On Linux a query through the master returns the slave's settings, which is how the program's
    // choice becomes visible here.
    if (tcgetattr(m_master, &tio) != 0)
        return o;
    o.baud = BaudFromSpeed(cfgetispeed(&tio));
    o.stopBits = (tio.c_cflag & CSTOPB) ? 2 : 1;
    // Only the odd flag is read, so 0 means no more than "not odd", and parityKnown stays false.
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
