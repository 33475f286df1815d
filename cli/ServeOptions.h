// kxctl serve's options, kept apart from the command so that another part
// of the command (a feed of its own beside the gateways) can add options of
// its own and run on the lines once they are open, without editing it.
#pragma once

#include "LineOptions.h"
#include "serve/GatewayOptions.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace kx {
class LineEngine;
class ModbusGateway;
}

namespace kx::cli {

// One served line: its --port (with --line/--settings/--reply-timeout/
// --trace) and the --listen that follows it.
struct ServeLine {
    LineArgs line;
    QString listenText;  // as given; empty: loopback, 1502 plus the line's index
    QHostAddress host = QHostAddress(QHostAddress::LocalHost);
    quint16 port = 0;
    bool listenGiven = false;
};

struct ServeOptions {
    std::vector<ServeLine> lines;
    // Shared by every line's gateway (listen address aside).
    GatewayOptions gateway;
};

// A line while it is served.
struct ServedLine {
    QString label;  // "COM3" or the URL
    CommSettings settings;  // the line's settings and framing
    LineEngine* engine = nullptr;
    ModbusGateway* gateway = nullptr;
};

// Another part of kxctl serve. Registered once, at start-up
// (a static ServeExtensionRegistrar in its own file).
struct ServeExtension {
    // Takes args[i] (advancing i past its value) when it is one of its own.
    std::function<LineArgs::Take(const QStringList& args, int& i, QString& error)> take;
    // Lines of --help for its options.
    QString help;
    // Once every line is open and served. False with `why` ends the command.
    std::function<bool(const std::vector<ServedLine>& lines, QString* why)> start;
    // At SIGTERM/SIGINT, before the lines close.
    std::function<void()> stop;
};

std::vector<ServeExtension>& ServeExtensions();

struct ServeExtensionRegistrar {
    explicit ServeExtensionRegistrar(ServeExtension e) { ServeExtensions().push_back(std::move(e)); }
};

// Parses kxctl serve's arguments. False with `error` (a usage error).
bool ParseServeOptions(const QStringList& args, ServeOptions* out, QString* error);

}  // namespace kx::cli
