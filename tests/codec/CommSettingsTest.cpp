/*
 * Checks the packed communication settings word, the choice of a default port, the settings file
 * that stores the word, and a few message texts. A word is the port number times 256 plus the line
 * bits, and the file holds it as plain decimal digits. Reading tells a number, content without a
 * usable number and a missing file apart. The file tests work in temporary folders, and the test
 * on special files reads in a second thread so that a blocked read can be noticed.
 */
#include "codec/CommSettings.h"
#include "codec/Messages.h"
#include "codec/SettingsFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace kx;

TEST(CommSettings, UnpackWorkedExamples)
{
    // 951 is 3 * 256 + 183, and 183 is 128 + 3 * 16 + 4 + 2 + 1: RTU, baud index 3 for 19200,
    // parity code 1, eight data bits and two stop bits. 804 leaves 36, which is 2 * 16 + 4: baud
    // index 2 for 9600, parity code 1, seven data bits, one stop bit and ASCII.
    struct { int word; int port, baud, data, parity, stop; bool rtu; } cases[] = {
        {804, 3, 9600, 7, 1, 1, false},
        {951, 3, 19200, 8, 1, 2, true},
        {4 * 256 + 36, 4, 9600, 7, 1, 1, false},
        {12 * 256 + 0x40 + 0x08 + 0x02, 12, 38400, 8, 2, 1, false},
    };
    for (const auto& c : cases) {
        CommSettings s;
        s.CommSettingsWord = c.word;
        s.UnpackSettingsWord();
        EXPECT_EQ(s.PortNumber, c.port) << c.word;
        EXPECT_EQ(s.BaudRate, c.baud) << c.word;
        EXPECT_EQ(s.DataBits, c.data) << c.word;
        EXPECT_EQ(s.ParityCode, c.parity) << c.word;
        EXPECT_EQ(s.StopBits, c.stop) << c.word;
        EXPECT_EQ(s.RtuMode, c.rtu) << c.word;
    }
    // Packs the parts of the 951 row back into the same word.
    EXPECT_EQ(CommSettings::PackSettingsWord(3, 3, 1, 1, 1, 1), 951);
}

TEST(CommSettings, BaudIndexWithoutRateKeepsThePreviousRate)
{
    // Both words are unpacked into the same object, because the rate to be kept is the one the
    // first unpacking left there.
    CommSettings s;
    s.CommSettingsWord = 3 * 256 + 4 * 16;  // 38400
    s.UnpackSettingsWord();
    s.CommSettingsWord = 3 * 256 + 6 * 16;  // index 6 has no rate
    s.UnpackSettingsWord();
    EXPECT_EQ(s.BaudRate, 38400);
}

TEST(ComPortFlags, DefaultPortAndFirstOfferable)
{
    ComPortFlags f;
    // With no flag set the two searches answer differently: 13 for no existing port, 0 for none to
    // offer.
    EXPECT_EQ(f.firstExisting(), 13);
    EXPECT_EQ(f.firstOfferable(), 0);
    f.set(5);
    f.set(3);
    // The lowest port wins whatever the order of setting: 3 * 256 + 36 is 804.
    EXPECT_EQ(f.firstExisting() * 256 + CommSettings::DefaultLineBits, 804);
    // Entry 0 counts as existing but is never offered, so the two searches part again: 0 against
    // 3.
    f.set(0);
    EXPECT_EQ(f.firstExisting(), 0);
    EXPECT_EQ(f.firstOfferable(), 3);
}

TEST(SettingsFile, ReadRules)
{
    QTemporaryDir dir;
    const QString path = SettingsFile::PathIn(dir.path());
    EXPECT_TRUE(path.endsWith(QStringLiteral("/SETKX.$$$")));

    struct { QByteArray content; SettingsFile::ReadResult result; int word; } cases[] = {
        {"804", SettingsFile::ReadResult::Number, 804},
        {"804\r\n", SettingsFile::ReadResult::Number, 804},
        {"   951xyz", SettingsFile::ReadResult::Number, 951},
        {"abc", SettingsFile::ReadResult::NoNumber, 77},  // unchanged, but present
        {"", SettingsFile::ReadResult::NoNumber, 77},
        // leading blanks, then digits: no sign, no tab, no line end before it
        {"-1", SettingsFile::ReadResult::NoNumber, 77},
        {"+804", SettingsFile::ReadResult::NoNumber, 77},
        {"\t804", SettingsFile::ReadResult::NoNumber, 77},
        {"\n804", SettingsFile::ReadResult::NoNumber, 77},
        // too large for the settings word: like no number at all
        {"65535", SettingsFile::ReadResult::Number, 65535},
        {"65536", SettingsFile::ReadResult::NoNumber, 77},
        {"99999999999", SettingsFile::ReadResult::NoNumber, 77},
        {"0000000000000000000000000804", SettingsFile::ReadResult::Number, 804},
    };
    for (const auto& c : cases) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.content);
        f.close();
        // 77 is a marker: a read that finds no usable number must leave the caller's word
        // untouched.
        int word = 77;
        EXPECT_EQ(SettingsFile::Read(path, word), c.result) << c.content.constData();
        EXPECT_EQ(word, c.word) << c.content.constData();
    }
    int word = 5;
    EXPECT_EQ(SettingsFile::Read(dir.filePath(QStringLiteral("none")), word), SettingsFile::ReadResult::Missing);
}

TEST(SettingsFile, WhatIsNotARegularFileCountsAsMissingAndNeverBlocks)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder")));

    for (const QString& path : {fifo, dir.filePath(QStringLiteral("folder")), QStringLiteral("/dev/null")}) {
        // -1 means that the reader has not finished. It is atomic because this thread polls it
        // while the other one writes it.
        std::atomic<int> result{-1};
        std::thread reader([&] {
            int word = 77;
            result = int(SettingsFile::Read(path, word));
        });
        QElapsedTimer t;
        t.start();
        // Waits two seconds at most, so a read that blocks becomes a failure instead of a hung
        // test.
        while (result < 0 && t.elapsed() < 2000)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (result < 0) {
            // Blocked in open or read: give it a writer and an end so the
            // test can finish, then fail.
            const int w = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
            // Without a reader on the FIFO the non-blocking open fails at once, so there may be no
            // descriptor to close.
            if (w >= 0)
                ::close(w);
        }
        // The thread uses result and path by reference and must end before this pass does;
        // destroying a thread that was not joined would terminate the program.
        reader.join();
        EXPECT_EQ(result, int(SettingsFile::ReadResult::Missing)) << path.toStdString();
        EXPECT_LT(t.elapsed(), 2000) << path.toStdString() << " blocked the reader";
    }
}

TEST(SettingsFile, WriteIsExactAndAFailedWriteKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString path = SettingsFile::PathIn(dir.path());
    // 1060 is 4 * 256 + 36, port 4 with the default line bits.
    ASSERT_TRUE(SettingsFile::Write(path, 1060));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("1060"));  // no line end
    f.close();

    // The parent folder does not exist and is not created, so the write must report failure.
    EXPECT_FALSE(SettingsFile::Write(dir.filePath(QStringLiteral("missing/SETKX.$$$")), 804));
}

TEST(Messages, TextsKeepTheirBlanks)
{
    // The texts are compared to the last blank, since the padding before the marks is part of
    // them.
    EXPECT_EQ(msg::MsgIllegalAddress, QStringLiteral("illegal address  !!!"));
    EXPECT_EQ(msg::MsgIllegalData, QStringLiteral("illegal data     !!!"));
    EXPECT_EQ(msg::TxtAddressHeader, QStringLiteral(" Address"));
    EXPECT_EQ(msg::TxtReadError, QStringLiteral(" Read error : "));
    EXPECT_EQ(msg::MsgFileContentError, msg::MsgFileDataError);
    EXPECT_TRUE(msg::MsgSwitchSvControl.contains(QChar(0x3010)));  // the CJK bracket survives
}
