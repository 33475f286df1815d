/*
 * Converts between the text of a network line and its kind, host and port. Parse() works from left
 * to right, scheme first, then host and port, and stops at the first fault with a reason. It fills
 * a local copy and hands it over only at the end, so a failed parse leaves the caller's address
 * untouched.
 */
#include "NetworkAddress.h"

#include <QRegularExpression>

namespace kx {

bool NetworkAddress::LooksLikeUrl(const QString& text)
{
    // A scheme that Parse() would refuse still matches, so a mistyped one is reported as a bad
    // network line instead of being tried as a local device.
    static const QRegularExpression re(QStringLiteral("^\\s*[A-Za-z][A-Za-z0-9+.-]*://"));
    return re.match(text).hasMatch();
}

bool NetworkAddress::Parse(const QString& text, NetworkAddress* out, QString* why)
{
    auto fail = [why](const QString& reason) {
        if (why)
            *why = reason;
        return false;
    };
    const QString t = text.trimmed();
    const int sep = t.indexOf(QLatin1String("://"));
    if (sep < 0)
        return fail(QStringLiteral("not a network line (tcp://HOST:PORT, rfc2217://HOST:PORT or modbus-tcp://HOST:PORT)"));
    const QString scheme = t.left(sep).toLower();
    NetworkAddress a;
    if (scheme == QLatin1String("tcp"))
        a.kind = Kind::Raw;
    else if (scheme == QLatin1String("rfc2217"))
        a.kind = Kind::Rfc2217;
    else if (scheme == QLatin1String("modbus-tcp"))
        a.kind = Kind::ModbusTcp;
    else
        return fail(QStringLiteral("unknown kind of line \"%1://\" (tcp://, rfc2217:// or modbus-tcp://)")
                        .arg(t.left(sep)));
    QString rest = t.mid(sep + 3);
    // Just one closing slash is forgiven: "plc:502/" becomes "plc:502", but "plc:502//" keeps a
    // slash and fails the check below.
    if (rest.endsWith(QLatin1Char('/')))
        rest.chop(1);
    if (rest.isEmpty())
        return fail(QStringLiteral("no host given"));
    for (QChar c : rest)
        if (c.isSpace() || c == QLatin1Char('/') || c == QLatin1Char('@') || c == QLatin1Char('?'))
            return fail(QStringLiteral("\"%1\" is not HOST:PORT").arg(rest));
    QString host;
    QString portText;
    bool hasPort = false;
    if (rest.startsWith(QLatin1Char('['))) {
        const int close = rest.indexOf(QLatin1Char(']'));
        if (close < 0)
            return fail(QStringLiteral("unclosed [ in the host"));
        // For "[::1]:502" the bracket closes at index 4, so the host is the 3 characters "::1" and
        // ":502" is left for the port.
        host = rest.mid(1, close - 1);
        const QString after = rest.mid(close + 1);
        if (after.startsWith(QLatin1Char(':'))) {
            hasPort = true;
            portText = after.mid(1);
        } else if (!after.isEmpty()) {
            return fail(QStringLiteral("\"%1\" is not HOST:PORT").arg(rest));
        }
    } else {
        const int colon = rest.lastIndexOf(QLatin1Char(':'));
        // Two different colon positions mean an unbracketed IPv6 host. The hint takes the last
        // part as the port: "fe80::1:502" suggests [fe80::1].
        if (colon >= 0 && rest.indexOf(QLatin1Char(':')) != colon)
            return fail(QStringLiteral("an IPv6 host goes in brackets: [%1]").arg(rest.left(colon)));
        if (colon >= 0) {
            hasPort = true;
            host = rest.left(colon);
            portText = rest.mid(colon + 1);
        } else {
            host = rest;
        }
    }
    if (host.isEmpty())
        return fail(QStringLiteral("no host given"));
    // Catches both "plc" and "plc:", as there is no default port.
    if (!hasPort || portText.isEmpty())
        return fail(QStringLiteral("no port given (%1://HOST:PORT)").arg(scheme));
    // isDigit() also accepts digits of other scripts, hence the upper limit of '9'. Signs are
    // refused here as well.
    for (QChar c : portText)
        if (!c.isDigit() || c.unicode() > '9')
            return fail(QStringLiteral("port \"%1\" is not a number").arg(portText));
    // Long digit strings are refused before they can overflow.
    const qlonglong port = portText.size() > 9 ? 99999999999LL : portText.toLongLong();
    if (port < 1 || port > 65535)
        return fail(QStringLiteral("port %1 is outside 1 to 65535").arg(portText));
    a.host = host;
    a.port = quint16(port);
    if (out)
        *out = a;
    return true;
}

QString NetworkAddress::toString() const
{
    const QString h = host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(host) : host;
    const QString scheme = kind == Kind::Raw       ? QStringLiteral("tcp")
                         : kind == Kind::Rfc2217   ? QStringLiteral("rfc2217")
                                                   : QStringLiteral("modbus-tcp");
    return QStringLiteral("%1://%2:%3").arg(scheme, h).arg(port);
}

}  // namespace kx
