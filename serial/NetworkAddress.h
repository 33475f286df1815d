// The text of a network line: "tcp://HOST:PORT" (the line's bytes both ways,
// nothing else), "rfc2217://HOST:PORT" (Telnet with COM port control) or
// "modbus-tcp://HOST:PORT" (a Modbus TCP gateway in front of the line).
#pragma once

#include <QString>

namespace kx {

struct NetworkAddress {
    enum class Kind { Raw, Rfc2217, ModbusTcp };
    Kind kind = Kind::Raw;
    QString host;
    quint16 port = 0;

    // True when `text` starts like a network line ("scheme://"), valid or not.
    static bool LooksLikeUrl(const QString& text);
    // False with `why` set (e.g. "no port given") when `text` is no valid
    // network line. Surrounding blanks are allowed; IPv6 hosts go in brackets.
    static bool Parse(const QString& text, NetworkAddress* out, QString* why = nullptr);
    QString toString() const;
};

}  // namespace kx
