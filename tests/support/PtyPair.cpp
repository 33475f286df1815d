/*
 * Opens a pseudo-terminal pair whose slave path goes to the program while the test plays the
 * device on the master, and creates the Qt application shared by event-loop tests. A pair that
 * failed to open holds -1 in both descriptors, which ok() and the destructor test for.
 */
#include "PtyPair.h"

#include "serial/EpollDispatcher.h"

#include <QCoreApplication>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace kx::test {

PtyPair::PtyPair()
{
    char name[256] = {};
    if (openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0) {
        m_master = m_slave = -1;
        return;
    }
    // Raw mode turns off echo, line buffering and CR/LF translation, so frames cross the pair byte
    // for byte.
    termios tio {};
    tcgetattr(m_master, &tio);
    cfmakeraw(&tio);
    tcsetattr(m_master, TCSANOW, &tio);
    m_slavePath = QString::fromLocal8Bit(name);
}

PtyPair::~PtyPair()
{
    if (m_slave >= 0)
        ::close(m_slave);
    if (m_master >= 0)
        ::close(m_master);
}

void PtyPair::closeMaster()
{
    if (m_master >= 0)
        ::close(m_master);
    // The -1 makes ok() false and keeps the destructor from closing the descriptor twice.
    m_master = -1;
}

void PtyPair::writeMaster(const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += n;
    }
}

QByteArray PtyPair::readMaster(int waitMs)
{
    QByteArray out;
    pollfd p {m_master, POLLIN, 0};
    // The caller's wait covers the first bytes only; after each chunk 20 ms of silence ends the
    // read.
    while (::poll(&p, 1, waitMs) > 0 && (p.revents & POLLIN)) {
        char buf[512];
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n <= 0)
            break;
        out.append(buf, n);
        waitMs = 20;  // gather the rest of a burst
    }
    return out;
}

void EnsureCoreApp()
{
    if (!QCoreApplication::instance()) {
        // These are static because QCoreApplication refers to argc and argv for its whole life.
        static int argc = 1;
        static char arg0[] = "kxtest";
        static char* argv[] = {arg0, nullptr};
        // KX_TEST_EVENT_LOOP=epoll: the loop kxctl serve runs on, for the
        // engines and the gateway to be tested on both.
        if (qEnvironmentVariable("KX_TEST_EVENT_LOOP") == QLatin1String("epoll"))
            QCoreApplication::setEventDispatcher(new EpollDispatcher);
        new QCoreApplication(argc, argv);
    }
}

}  // namespace kx::test
