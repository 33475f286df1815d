// A real port (a local serial device or a network line) that counts the
// blocks it writes and the bytes it writes and receives, so benchmarks can
// set what went over the wire beside the time it took.
#pragma once

#include "serial/NetworkPort.h"
#include "serial/QtSerialPort.h"

namespace kx {

template <class Base>
class Counting : public Base {
public:
    using Base::Base;
    void putBlock(const QByteArray& data) override
    {
        sent += data.size();
        ++blocks;
        Base::putBlock(data);
    }
    QByteArray read(int count = -1) override
    {
        QByteArray b = Base::read(count);
        received += b.size();
        return b;
    }
    qint64 sent = 0, received = 0, blocks = 0;
};

using CountingPort = Counting<QtSerialPort>;
using CountingNetworkPort = Counting<NetworkPort>;

}  // namespace kx
