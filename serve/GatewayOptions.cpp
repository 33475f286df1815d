/*
 * Parses the poll blocks and listen addresses that configure a gateway, both through one
 * range-checked number parser. The two parsers collect their results in locals and write the
 * outputs after the last check, so a failure leaves those untouched and fills in `why` instead.
 */
#include "GatewayOptions.h"

#include <QStringList>

namespace kx {

namespace {
// Blanks around the number are dropped, and a 0x prefix in either case selects base 16: "0x10"
// gives 16, "10" gives 10.
bool Number(const QString& text, int min, int max, int* out)
{
    bool ok = false;
    const QString t = text.trimmed();
    const int v = t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? t.mid(2).toInt(&ok, 16) : t.toInt(&ok, 10);
    if (!ok || v < min || v > max)
        return false;
    *out = v;
    return true;
}
}  // namespace

bool GatewayPoll::Parse(const QString& text, GatewayPoll* out, QString* why)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    GatewayPoll p;
    if (parts.size() != 3) {
        *why = QStringLiteral("\"%1\" is not ADDR:REG:COUNT").arg(text);
        return false;
    }
    if (!Number(parts[0], 1, 247, &p.address)) {
        *why = QStringLiteral("address \"%1\" is not 1..247").arg(parts[0]);
        return false;
    }
    if (!Number(parts[1], 0, 0xFFFF, &p.reg)) {
        *why = QStringLiteral("register \"%1\" is not 0..65535 (or 0x0000..0xFFFF)").arg(parts[1]);
        return false;
    }
    // The block has to end inside the 65536 registers: register 65500 with count 36 adds up to
    // 65536 and passes, count 37 fails.
    if (!Number(parts[2], 1, 125, &p.count) || p.reg + p.count > 0x10000) {
        *why = QStringLiteral("count \"%1\" is not 1..125 within the register space").arg(parts[2]);
        return false;
    }
    *out = p;
    return true;
}

bool GatewayOptions::ParseListen(const QString& text, QHostAddress* host, quint16* port, QString* why)
{
    // Splitting at the last colon keeps an IPv6 host whole: "[::1]:1502" gives "[::1]" and "1502".
    const int colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon < 0) {
        *why = QStringLiteral("\"%1\" is not HOST:PORT or :PORT").arg(text);
        return false;
    }
    QString h = text.left(colon);
    if (h.startsWith(QLatin1Char('[')) && h.endsWith(QLatin1Char(']')))
        h = h.mid(1, h.size() - 2);
    int p = 0;
    if (!Number(text.mid(colon + 1), 0, 65535, &p)) {
        *why = QStringLiteral("\"%1\": the port is not 0..65535").arg(text);
        return false;
    }
    QHostAddress a(QHostAddress::LocalHost);
    if (!h.isEmpty()) {
        // setAddress() takes numeric addresses and looks up no names, so this one name is handled
        // apart. An empty host keeps the loopback default.
        if (h == QLatin1String("localhost"))
            a = QHostAddress(QHostAddress::LocalHost);
        else if (!a.setAddress(h)) {
            *why = QStringLiteral("\"%1\" is no IP address (give a numeric address, such as 127.0.0.1)").arg(h);
            return false;
        }
    }
    *host = a;
    *port = quint16(p);
    return true;
}

}  // namespace kx
