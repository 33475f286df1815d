#include "serve/mqtt/MqttUrl.h"

namespace kx::mqtt {

QString BrokerUrl::text() const
{
    // A colon marks an IPv6 address; without brackets its colons would run into the port's.
    const QString h = host.contains(u':') ? u'[' + host + u']' : host;
    return (tls ? QStringLiteral("mqtts://") : QStringLiteral("mqtt://")) + h + u':' + QString::number(port);
}

std::optional<BrokerUrl> BrokerUrl::Parse(const QString& text, QString* error)
{
    auto fail = [&](const QString& why) -> std::optional<BrokerUrl> {
        if (error)
            *error = QStringLiteral("'%1' is not a broker address: %2").arg(text, why);
        return std::nullopt;
    };
    BrokerUrl url;
    QString rest;
    if (text.startsWith(QLatin1String("mqtt://"))) {
        rest = text.mid(7);
    } else if (text.startsWith(QLatin1String("mqtts://"))) {
        url.tls = true;
        url.port = 8883;
        rest = text.mid(8);
    } else {
        return fail(QStringLiteral("it must begin with mqtt:// or mqtts://"));
    }
    // One closing slash is dropped; a second one, or a path, fails the next test.
    if (rest.endsWith(u'/'))
        rest.chop(1);
    if (rest.contains(u'/') || rest.contains(u'@') || rest.contains(u'?'))
        return fail(QStringLiteral("only a host and a port may follow the scheme (a user goes in --mqtt-user)"));

    QString portText;
    if (rest.startsWith(u'[')) {
        const qsizetype close = rest.indexOf(u']');
        if (close < 0)
            return fail(QStringLiteral("the [ of an IPv6 address is not closed"));
        url.host = rest.mid(1, close - 1);
        const QString after = rest.mid(close + 1);
        if (!after.isEmpty()) {
            if (!after.startsWith(u':'))
                return fail(QStringLiteral("a port follows the address after ':'"));
            portText = after.mid(1);
            if (portText.isEmpty())
                return fail(QStringLiteral("the port is missing after ':'"));
        }
    } else {
        const qsizetype colon = rest.lastIndexOf(u':');
        if (colon >= 0) {
            // With two or more colons it is unclear where the port begins: "::1:1884" must be
            // written "[::1]:1884".
            if (rest.indexOf(u':') != colon)
                return fail(QStringLiteral("an IPv6 address goes in brackets"));
            portText = rest.mid(colon + 1);
            if (portText.isEmpty())
                return fail(QStringLiteral("the port is missing after ':'"));
            url.host = rest.left(colon);
        } else {
            url.host = rest;
        }
    }
    if (url.host.isEmpty())
        return fail(QStringLiteral("there is no host"));
    for (const QChar c : url.host)
        if (c.isSpace() || c.unicode() < 0x21)
            return fail(QStringLiteral("the host has a space or a control character"));
    if (!portText.isEmpty()) {
        bool ok = false;
        const int port = portText.toInt(&ok);
        bool digits = true;
        // toInt() also takes a sign, so it is this digit test that stops "+1883".
        for (const QChar c : portText)
            digits = digits && c.isDigit();
        if (!ok || !digits || port < 1 || port > 65535)
            return fail(QStringLiteral("the port must be a number from 1 to 65535"));
        url.port = port;
    }
    return url;
}

}  // namespace kx::mqtt
