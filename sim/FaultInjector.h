// Seeded, reproducible faults on the simulated line. A list such as
//   drop=0.1,crc=0.05,wrongaddr=0.02,exception=0.02,garbage=0.05,
//   slow@3=250,vanish@4=100,sensor@2=3
// names a kind, optionally "@ADDRESS" (default: every controller), and a value:
//   drop, crc, wrongaddr, exception, garbage: probability 0..1 per reply of a
//     dropped reply, a corrupted checksum, a reply from another address, an
//     exception reply instead of the answer, garbage bytes before the reply;
//   slow: extra milliseconds before every reply;
//   vanish: the controller stops answering after that many requests;
//   sensor: the controller reports sensor error code 1..7 instead of a PV;
//   refuse: a register in hex (refuse@2=4718): every write of it is answered
//     with exception 03 (illegal data) and not carried out;
//   trailing, glue: probability per reply of two stray bytes after the reply,
//     or of the reply sent twice back to back;
//   babble: a device that never stops sending puts one random byte on the
//     line every that many milliseconds (0: a byte every millisecond).
// The same seed and the same requests give the same faults.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <random>

namespace kx {

class FaultInjector {
public:
    enum class Kind { Drop, Crc, WrongAddress, Exception, Garbage, Trailing, Glue, Slow, Vanish, Sensor, Refuse, Babble };
    struct Rule {
        Kind kind;
        int address = 0;  // 0: every controller
        double value = 0;
    };

    // Largest values of slow (ms) and vanish (requests) that parse accepts.
    static constexpr int MaxSlowMs = 600000;
    static constexpr int MaxVanishAfter = 1000000000;

    explicit FaultInjector(quint32 seed = 1) : m_rng(seed) {}

    // Parses a list as above; false with *error set when it is malformed or
    // a value lies outside its range.
    bool parse(const QString& list, QString* error = nullptr);
    void add(const Rule& r) { m_rules.append(r); }
    const QList<Rule>& rules() const { return m_rules; }
    void reseed(quint32 seed) { m_rng.seed(seed); }

    struct Decision {
        bool drop = false;
        bool corruptChecksum = false;
        bool wrongAddress = false;
        bool exception = false;
        QByteArray garbage;
        QByteArray trailing;
        bool glue = false;
        int extraDelayMs = 0;
    };
    // Draws the faults for one reply of the controller at `address`.
    Decision decide(int address);
    // Requests after which the controller at `address` goes silent, or -1.
    int vanishAfter(int address) const;
    // The controller at `address` refuses writes of `reg`.
    bool refuses(int address, int reg) const;
    // The babbling device's period in ms, or -1 when there is none.
    int babblePeriodMs() const;
    // The next byte the babbling device sends.
    char babbleByte() { return char(m_rng() & 0xFF); }
    // Sensor error code forced on the controller, or 0.
    int sensorError(int address) const;

private:
    bool chance(double p);

    QList<Rule> m_rules;
    std::mt19937 m_rng;
};

}  // namespace kx
