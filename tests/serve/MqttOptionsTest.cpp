// kxctl serve's MQTT options: broker URLs, address lists, the password's
// sources, and the state JSON next to the monitor's.
#include "serve/mqtt/MqttOptions.h"
#include "serve/mqtt/MqttPassword.h"
#include "monitor/link/SlotJson.h"
#include "serve/mqtt/StateJson.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace kx;
using namespace kx::mqtt;

TEST(MqttOptions, BrokerUrls)
{
    struct Case {
        const char* text;
        const char* normalised;  // nullptr: refused
        const char* why;
    };
    // The accepted forms show what is filled in or dropped: port 1883 for mqtt and 8883 for mqtts,
    // no trailing slash, and brackets kept around an IPv6 host. For a refused one, `why` is a
    // piece of the message that tells the user what to change.
    const Case cases[] = {
        {"mqtt://broker", "mqtt://broker:1883", nullptr},
        {"mqtts://broker.plant.example", "mqtts://broker.plant.example:8883", nullptr},
        {"mqtt://10.0.0.5:1884/", "mqtt://10.0.0.5:1884", nullptr},
        {"mqtt://[::1]:1885", "mqtt://[::1]:1885", nullptr},
        {"mqtt://", nullptr, "no host"},
        {"mqtt://:1883", nullptr, "no host"},
        {"mqtt://broker:65536", nullptr, "1 to 65535"},
        {"mqtt://broker:0", nullptr, "1 to 65535"},
        {"mqtt://broker:18x3", nullptr, "1 to 65535"},
        {"mqtt://broker:", nullptr, "port is missing"},
        {"http://broker", nullptr, "mqtt://"},
        {"mqtt://user:pw@broker", nullptr, "--mqtt-user"},
        {"mqtt://::1", nullptr, "brackets"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QString error;
        const auto url = BrokerUrl::Parse(QString::fromUtf8(c.text), &error);
        if (c.normalised) {
            // ASSERT and not EXPECT, because the next line dereferences the result.
            ASSERT_TRUE(url) << error.toStdString();
            EXPECT_EQ(url->text(), QString::fromUtf8(c.normalised));
        } else {
            EXPECT_FALSE(url);
            EXPECT_TRUE(error.contains(QLatin1String(c.why))) << error.toStdString();
        }
    }
}

TEST(MqttOptions, PollAddresses)
{
    // The 4 is the most addresses allowed, and a null error pointer is accepted.
    EXPECT_EQ(MqttOptions::ParseAddresses(QStringLiteral("1-4"), 4, nullptr), (QList<int>{1, 2, 3, 4}));
    // A repeated address is dropped and the order given is kept, so four entries leave three
    // addresses.
    EXPECT_EQ(MqttOptions::ParseAddresses(QStringLiteral("7,3,3,247"), 4, nullptr), (QList<int>{7, 3, 247}));
    // Addresses run from 1 to 247, which rules out 0 and 248. "1-5" is well formed but names five
    // addresses, one over the limit; "4-1" runs backwards.
    for (const char* bad : {"0", "248", "4-1", "1-5", "a", "1,,2", "1-2-3"}) {
        QString error;
        EXPECT_FALSE(MqttOptions::ParseAddresses(QString::fromUtf8(bad), 4, &error)) << bad;
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(MqttOptions, ThePasswordNeverComesFromTheCommandLine)
{
    MqttOptions o;
    const QStringList args{QStringLiteral("--mqtt-password"), QStringLiteral("hunter2")};
    // Passed by reference: take() moves the index on when an option has a value of its own.
    int i = 0;
    QString error;
    EXPECT_EQ(o.take(args, i, error), MqttOptions::Take::Bad);
    // The message names the file option instead and must not repeat the password that was typed.
    EXPECT_FALSE(error.contains(QStringLiteral("hunter2")));
    EXPECT_TRUE(error.contains(QStringLiteral("--mqtt-password-file")));

    // Options that make no sense without --mqtt, or together.
    auto check = [](const QStringList& list) {
        // Returns the first error met, be it from a single option or from check() on the whole
        // set. An empty string means the options are accepted.
        MqttOptions m;
        QString e;
        // take() has already moved k past an option's value, so the loop's own step lands on the
        // next option.
        for (int k = 0; k < list.size(); ++k)
            if (m.take(list, k, e) != MqttOptions::Take::Taken)
                return e;
        return m.check();
    };
    EXPECT_TRUE(check({"--mqtt-writes"}).contains(QStringLiteral("need --mqtt")));
    EXPECT_TRUE(check({"--mqtt", "mqtt://b", "--mqtt-ca", "/etc/hostname"}).contains(QStringLiteral("mqtts")));
    EXPECT_TRUE(check({"--mqtt", "mqtt://b", "--mqtt-password-file", "f"}).contains(QStringLiteral("--mqtt-user")));
    EXPECT_TRUE(check({"--mqtt", "mqtt://b", "--ha-discovery", "--ha-discovery-remove"}).contains(QStringLiteral("exclude")));
    EXPECT_TRUE(check({"--mqtt", "mqtt://b", "--mqtt-prefix", "kx/#"}).contains(QStringLiteral("without +, #")));
    // The counterpart to the refusals above: a consistent set passes with no message.
    EXPECT_TRUE(check({"--mqtt", "mqtt://b:1883", "--mqtt-period", "10", "--poll-addresses", "1-2"}).isEmpty());
}

TEST(MqttOptions, PasswordFromAFileOrTheEnvironment)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("pw"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Just the first line counts, without its line end, and the carriage return must go too: a
    // "\r" left in place would make the login fail.
    f.write("s3cret\r\nsecond line\n");
    f.close();

    ::chmod(QFile::encodeName(file).constData(), 0600);
    // Mode 0600 leaves the file to its owner, so there is no warning. The variable named here is
    // not set, so the password can come from the file alone.
    PasswordSource p = ReadPassword(file, "KX_TEST_UNSET_VARIABLE");
    EXPECT_EQ(p.password, QStringLiteral("s3cret"));
    EXPECT_TRUE(p.warning.isEmpty());

    ::chmod(QFile::encodeName(file).constData(), 0644);
    // With mode 0644 the password is still used; the looser mode adds a warning, which must not
    // contain the password.
    p = ReadPassword(file, "KX_TEST_UNSET_VARIABLE");
    EXPECT_EQ(p.password, QStringLiteral("s3cret"));
    EXPECT_TRUE(p.warning.contains(QStringLiteral("read by other users")));
    EXPECT_FALSE(p.warning.contains(QStringLiteral("s3cret")));

    // A file that was named but cannot be read gives an error and no password.
    p = ReadPassword(dir.filePath(QStringLiteral("missing")), "KX_TEST_UNSET_VARIABLE");
    EXPECT_FALSE(p.password);
    EXPECT_TRUE(p.error.contains(QStringLiteral("cannot be read")));

    qputenv("KX_TEST_MQTT_PASSWORD", "from-env");
    // An empty file name makes the environment variable the source.
    EXPECT_EQ(ReadPassword({}, "KX_TEST_MQTT_PASSWORD").password, QStringLiteral("from-env"));
    EXPECT_EQ(ReadPassword(file, "KX_TEST_MQTT_PASSWORD").password, QStringLiteral("s3cret"));  // the file wins
    // Removed again so that it does not leak into other tests, and so that the last check sees
    // neither source: no password then.
    qunsetenv("KX_TEST_MQTT_PASSWORD");
    EXPECT_FALSE(ReadPassword({}, "KX_TEST_MQTT_PASSWORD").password);
}

TEST(StateJson, TheMonitorsKeysThenWhatASlotShowsBesides)
{
    SlotState s;
    s.slotFamily = Family::KXB;
    // The version is read by its hex digits, two before the point and two after: 0x0150 becomes
    // "1.50".
    s.firmwareVersion = 0x0150;
    // A text that is not a number, so "pv" has to be null while "pv_text" carries the words. The
    // SV text "65.0" does convert and becomes the number 65.
    s.pvText = QStringLiteral("Waiting...");
    s.svText = QStringLiteral("65.0");
    // The last argument is milliseconds since 1970 in UTC; its final 123 is the ".123" in the time
    // checked below.
    const QJsonObject o = StateJson(2, 7, s, true, 1'799'000'000'123);
    // The keys of kxctl --json monitor, with the same values.
    const QJsonObject monitor = SlotStateJson(2, 7, true, s);
    // Walks the monitor's keys, not those of the state, so the state may hold more but must not
    // lack or change one of them.
    for (auto it = monitor.begin(); it != monitor.end(); ++it)
        EXPECT_EQ(o.value(it.key()), it.value()) << it.key().toStdString();
    EXPECT_TRUE(o.value(QStringLiteral("pv")).isNull());
    EXPECT_EQ(o.value(QStringLiteral("pv_text")).toString(), QStringLiteral("Waiting..."));
    EXPECT_EQ(o.value(QStringLiteral("sv")).toDouble(), 65.0);
    EXPECT_EQ(o.value(QStringLiteral("version")).toString(), QStringLiteral("1.50"));
    EXPECT_EQ(o.value(QStringLiteral("time")).toString(), QStringLiteral("2027-01-03T18:13:20.123+00:00"));
    for (const char* key : {"unit", "decimals", "outputs", "alarms", "status"})
        EXPECT_TRUE(o.contains(QLatin1String(key))) << key;

    // Offline, the two objects must be equal, so none of the extra keys may appear, the time
    // included. The SV is null although the slot still holds the text "65.0": an old reading must
    // not pass for a current one.
    const QJsonObject off = StateJson(2, 7, s, false, 0);
    EXPECT_EQ(off, SlotStateJson(2, 7, false, s));
    EXPECT_TRUE(off.value(QStringLiteral("sv")).isNull());
}
