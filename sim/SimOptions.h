// The kxsim command line:
//   kxsim [--ports-dir DIR] [--com N | --serial-device PATH | --listen tcp://HOST:PORT] --controller SPEC
//         [--controller SPEC ...] [--wire-time on|off] [--turnaround MS]
//         [--faults LIST] [--seed N] [--verbose]
//   kxsim --demo [--ports-dir DIR] [...]
// SPEC = ADDRESS:FAMILY[:LINE][:OPTION...], FAMILY one of KXA KXB KXC KX3,
// LINE like 9600-7E1-ASCII or 38400-8N1-RTU (default 9600-7E1-ASCII).
#pragma once

#include "SimController.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace kx {

struct SimOptions {
    QString portsDir;  // empty: the program's default ports directory
    int com = 3;
    QString serialDevice;
    QString listen;  // --listen tcp://127.0.0.1:PORT: the bus as a raw network line
    QList<SimControllerConfig> controllers;
    bool wireTime = true;
    int turnaroundMs = 3;
    QString faults;
    quint32 seed = 1;
    bool verbose = false;
    bool demo = false;
    int demoCount = 4;  // --demo-count
    bool help = false;

    // args without the program name. False with *error set on a bad line.
    static bool Parse(const QStringList& args, SimOptions* out, QString* error);
    static bool ParseControllerSpec(const QString& spec, SimControllerConfig* out, QString* error);
    // One controller of each family at 1..4, 9600-7E1-ASCII.
    // Controllers 1:KXA 2:KXB 3:KXC 4:KX3 (the first `count` of them) at `line`.
    static QList<SimControllerConfig> DemoControllers(const SimLineSettings& line = {}, int count = 4);
    static QString Usage();
};

}  // namespace kx
