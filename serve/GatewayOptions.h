// What one served line's Modbus TCP gateway is told: where it listens, the
// limits that keep it working for everybody, what it forwards and what it
// polls and keeps for its cache.
#pragma once

#include <QHostAddress>
#include <QString>
#include <vector>

namespace kx {

// A block of holding registers the gateway reads itself, so that clients
// reading inside it can be answered from the last reply.
struct GatewayPoll {
    int address = 1;
    int reg = 0;
    int count = 1;

    // "ADDR:REG:COUNT" (REG decimal or 0x hex), COUNT 1..125.
    static bool Parse(const QString& text, GatewayPoll* out, QString* why);
};

struct GatewayOptions {
    QHostAddress host = QHostAddress(QHostAddress::LocalHost);
    quint16 port = 1502;
    int maxClients = 8;
    // Requests taken from one connection before its answers; the rest wait
    // in the socket (and TCP holds the client back).
    int queuePerClient = 16;
    int idleTimeoutMs = 60000;
    // How often a station found dead is asked again.
    int probeIntervalMs = 5000;
    bool allowWrites = false;
    // Answers of reads inside a polled block younger than this come from
    // the cache; 0 turns the cache off.
    int cacheMs = 0;
    std::vector<GatewayPoll> polls;
    // The reply time-out in the port's ticks; 0 derives it from the line.
    int replyTimeoutTicks = 0;
    // A client that leaves this much of its answers unread is closed.
    int maxUnreadBytes = 64 * 1024;

    // "127.0.0.1:1502", ":1502" (loopback), "[::1]:1502", "0.0.0.0:1502".
    static bool ParseListen(const QString& text, QHostAddress* host, quint16* port, QString* why);
};

}  // namespace kx
