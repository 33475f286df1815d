// A real serial port that counts the blocks it writes and the bytes it
// writes and receives, so benchmarks can set what went over the wire beside
// the time it took.
#pragma once

#include "serial/QtSerialPort.h"

namespace kx {

class CountingPort : public QtSerialPort {
public:
    using QtSerialPort::QtSerialPort;
    void putBlock(const QByteArray& data) override
    {
        sent += data.size();
        ++blocks;
        QtSerialPort::putBlock(data);
    }
    QByteArray read(int count = -1) override
    {
        QByteArray b = QtSerialPort::read(count);
        received += b.size();
        return b;
    }
    qint64 sent = 0, received = 0, blocks = 0;
};

}  // namespace kx
