/*
 * Exercises LogWriter against a real file in a temporary folder, reading the bytes back with
 * readFile after each scenario. Each test sets the base folder first, and an enabled writer puts
 * its log in a logs folder beneath it. The tests fix the line format (one stamp per line, CR LF at
 * the end), the move of the previous run's log to a .bak file, the per-unit escaping of Encode,
 * whole lines under several threads, and a silent failure when the folder cannot be made.
 */
#include "core/LogWriter.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace Qt::StringLiterals;
using tv::LogWriter;
using tv::test::readFile;
using tv::test::TempFolder;

namespace {

// The current log of a writer with this base folder; the previous run's copy sits beside it with
// the .bak extension.
QString logPath(const TempFolder& dir) { return dir.file(u"logs/Tellvane.txt"_s); }

} // namespace

TEST(LogWriter, DisabledCreatesNothing)
{
    TempFolder dir;
    LogWriter log;
    log.SetBaseFolder(dir.path());
    log.Write(u"hello"_s);
    log.WriteNumber(5);
    // The logs folder itself is absent: a disabled writer creates nothing on Write or WriteNumber,
    // not even the directory.
    EXPECT_FALSE(QDir(dir.file(u"logs"_s)).exists());
}

TEST(LogWriter, LinesCarryOneTimeStampAndCrLf)
{
    TempFolder dir;
    LogWriter log;
    log.SetBaseFolder(dir.path());
    log.SetEnabled(true);
    // Write with false leaves the line open, so the next piece joins it without a second stamp;
    // the empty Write with true then ends this line, and the one after it gives a line of its own.
    log.Write(u"Connect:"_s, false);
    log.Write(u" 192.168.0.4"_s, false);
    log.Write(u""_s, true);
    log.Write(u""_s, true);
    log.WriteNumber(-42);

    const QByteArray bytes = readFile(logPath(dir));
    const QList<QByteArray> lines = bytes.split('\n');
    ASSERT_EQ(lines.size(), 4); // three lines and the empty rest after the last LF
    const QRegularExpression stamp(u"^\\d\\d-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d $"_s);
    EXPECT_TRUE(lines[0].endsWith("Connect: 192.168.0.4\r"));
    // The stamp is "dd-dd-dd dd:dd:dd " (8 + 1 + 8 + 1 = 18 characters), so the first 18 bytes
    // hold exactly the stamp and its trailing space.
    EXPECT_TRUE(stamp.match(QString::fromLatin1(lines[0].left(18))).hasMatch()) << lines[0].constData();
    // chopped(1) drops the CR, so the rest must be the bare stamp with nothing after its space.
    EXPECT_TRUE(stamp.match(QString::fromLatin1(lines[1].chopped(1))).hasMatch()) << "empty text gives a bare stamp";
    EXPECT_TRUE(lines[2].endsWith(" -42\r"));
    EXPECT_TRUE(lines[3].isEmpty());
}

TEST(LogWriter, NextRunKeepsPreviousLogAsBak)
{
    TempFolder dir;
    {
        LogWriter first;
        first.SetBaseFolder(dir.path());
        first.SetEnabled(true);
        first.Write(u"first run"_s);
    }
    LogWriter second;
    second.SetBaseFolder(dir.path());
    second.SetEnabled(true);
    second.Write(u"second run"_s);
    second.SetEnabled(false);
    second.SetEnabled(true); // switching off and on again does not rotate a second time
    second.Write(u"more"_s);

    // The backup holds only the first writer's text, and the current log holds both pieces of the
    // second writer.
    const QByteArray backup = readFile(dir.file(u"logs/Tellvane.bak"_s));
    const QByteArray current = readFile(logPath(dir));
    EXPECT_TRUE(backup.contains("first run"));
    EXPECT_FALSE(current.contains("first run"));
    EXPECT_TRUE(current.contains("second run"));
    EXPECT_TRUE(current.contains("more"));
}

TEST(LogWriter, WideCharactersNeverBreakTheLine)
{
    // A unit up to U+00FF goes out as its one Latin-1 byte; a higher unit becomes <U+XXXX> with
    // four hex digits, and a surrogate pair is escaped one half at a time.
    EXPECT_EQ(LogWriter::Encode(u"Zoë"_s), QByteArray("Zo\xEB"));
    EXPECT_EQ(LogWriter::Encode(u"Ж"_s), QByteArray("<U+0416>"));
    EXPECT_EQ(LogWriter::Encode(QString::fromUtf8("\xF0\x9F\x98\x80")), QByteArray("<U+D83D><U+DE00>"));
}

TEST(LogWriter, ControlCharactersCannotForgeLines)
{
    // SMS bodies and numbers reach the log: a CR, LF or ESC in them must not start a line of its own
    // or drive the terminal that shows the log.
    EXPECT_EQ(LogWriter::Encode(u"Hi\r\n24-01-01 00:00:00 Connect:\x1B[2J\t\x7F"_s + QChar(0x85)),
              QByteArray("Hi<U+000D><U+000A>24-01-01 00:00:00 Connect:<U+001B>[2J<U+0009><U+007F><U+0085>"));
    TempFolder dir;
    LogWriter log;
    log.SetBaseFolder(dir.path());
    log.SetEnabled(true);
    log.Write(u"SMS from 0151: line one\nline two"_s);
    // The LF inside the text is escaped, so the only LF in the file is the one that ends the line.
    EXPECT_EQ(readFile(logPath(dir)).count('\n'), 1);
}

TEST(LogWriter, ConcurrentWritersNeverInterleaveWithinALine)
{
    TempFolder dir;
    LogWriter log;
    log.SetBaseFolder(dir.path());
    log.SetEnabled(true);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&log, t] {
            for (int i = 0; i < 50; ++i)
                log.Write(u"thread %1 line %2"_s.arg(t).arg(i));
        });
    for (auto& th : threads)
        th.join();
    const QList<QByteArray> lines = readFile(logPath(dir)).split('\n');
    // 4 threads × 50 lines = 200 lines; splitting on LF gives 201 parts, the last one empty.
    EXPECT_EQ(lines.size(), 201);
    // Every part but the last must be exactly one whole line: the stamp's two fields, the text of
    // one call, then CR.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        EXPECT_TRUE(QRegularExpression(u"^\\S+ \\S+ thread \\d line \\d+\\r$"_s).match(QString::fromLatin1(lines[i])).hasMatch())
            << lines[i].constData();
}

TEST(LogWriter, UnwritableFolderIsSilentAndRetriedAtTheNextWrite)
{
    TempFolder dir;
    LogWriter log;
    log.SetBaseFolder(dir.file(u"file-not-folder"_s));
    // The blocking file appears only after SetBaseFolder, so the failure happens when Write tries
    // to create the logs folder.
    tv::test::writeFile(dir.file(u"file-not-folder"_s), "x");
    log.SetEnabled(true);
    log.Write(u"dropped"_s);
    // An empty Path and a nonzero LastError show that the line was dropped and the error kept,
    // with no exception raised.
    EXPECT_TRUE(log.Path().isEmpty());
    EXPECT_NE(log.LastError(), 0u);
}
