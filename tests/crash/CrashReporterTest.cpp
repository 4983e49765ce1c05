/*
 * Runs crash_helper in a child process for each kind of fault and checks the signal that ends it,
 * the one notice on standard error, and the report it appends. The report is UTF-16 little-endian
 * with no byte-order mark, and each entry starts with a separator line; DecodeReport turns it back
 * into text. A .pending file beside the report lets the next run show the notice once through
 * TakePendingNotice. Further tests cover faults inside the handler, an unwritable report path, and
 * the first report path derived from the program file name.
 */
#include "core/CrashReporter.h"

#include "platform/DataPaths.h"
#include "tests/support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <csignal>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using tv::CrashReporter;
using tv::test::readFile;
using tv::test::TempFolder;

namespace {

struct ChildRun {
    QProcess::ExitStatus status = QProcess::NormalExit;
    int code = 0; // the signal for a crash
    QString standardError;
};

// Waits up to 60 s; a timeout fails the test, but the run's status and output are still returned
// for the checks that follow.
ChildRun Crash(const QString& mode, const QString& reportPath)
{
    QProcess helper;
    helper.start(tv::test::binFolder() + u"/crash_helper"_s, {mode, reportPath});
    EXPECT_TRUE(helper.waitForFinished(60000)) << mode.toStdString();
    return {helper.exitStatus(), helper.exitCode(), QString::fromUtf8(helper.readAllStandardError())};
}

// Pairs the bytes low byte first into UTF-16 units; an odd last byte is ignored, and the size
// check flags it.
QString DecodeReport(const QString& path)
{
    const QByteArray bytes = readFile(path);
    EXPECT_EQ(bytes.size() % 2, 0);
    EXPECT_FALSE(bytes.startsWith("\xFF\xFE")) << "no byte-order mark";
    QString text;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        text += QChar(char16_t(uchar(bytes[i]) | (uchar(bytes[i + 1]) << 8)));
    return text;
}

// The entry separator, which also ends with the CR CR LF that most report lines use.
const QString kSeparator = u"//=====================================================\r\r\n"_s;

} // namespace

// Each kind of fault ends the process by its own signal and leaves a report that names it.
TEST(CrashReporter, ReportsEachFatalSignal)
{
    // Stack overflow and a fault in a second thread also end with SIGSEGV and the same code line
    // as a plain null write.
    const struct {
        const char16_t* mode;
        int signal;
        const char16_t* codeLine;
    } cases[] = {
        {u"segv", SIGSEGV, u"Exception code: 0000000B ACCESS_VIOLATION\r\r\n"},
        {u"abort", SIGABRT, u"Exception code: 00000006 Aborted\r\r\n"},
        {u"fpe", SIGFPE, u"Exception code: 00000008 INT_DIVIDE_BY_ZERO\r\r\n"},
        {u"ill", SIGILL, u"Exception code: 00000004 ILLEGAL_INSTRUCTION\r\r\n"},
        {u"overflow", SIGSEGV, u"Exception code: 0000000B ACCESS_VIOLATION\r\r\n"},
        {u"thread", SIGSEGV, u"Exception code: 0000000B ACCESS_VIOLATION\r\r\n"},
    };
    for (const auto& c : cases) {
        const QString mode = QString::fromUtf16(c.mode);
        SCOPED_TRACE(mode.toStdString());
        TempFolder dir;
        const QString report = dir.file(u"Tellvane.Rpt"_s);
        const ChildRun run = Crash(mode, report);
        EXPECT_EQ(run.status, QProcess::CrashExit);
        EXPECT_EQ(run.code, c.signal);
        // The notice appears exactly once, and its text is what NoticeText gives for this report
        // path.
        EXPECT_EQ(run.standardError.count(u"Unexpected error occurred."_s), 1);
        EXPECT_TRUE(run.standardError.contains(CrashReporter::NoticeText(report)));

        const QString text = DecodeReport(report);
        EXPECT_TRUE(text.startsWith(kSeparator));
        EXPECT_TRUE(text.contains(QString::fromUtf16(c.codeLine)));
        EXPECT_TRUE(text.contains(u"\r\r\nRegisters:\r\r\n"_s));
        EXPECT_TRUE(text.contains(
            u"\r\nCall stack:\r\nAddress           Frame             Logical addr  Module\r\n"_s));
        EXPECT_TRUE(text.endsWith(u"\r\n\r\n"_s));
        // The faulting code lies in the helper (abort: in the C library).
        const QRegularExpression faultLine(
            u"Fault address:  [0-9A-F]{16} [0-9A-F]{2}:[0-9A-F]{8} (\\S+)\r\r\n"_s);
        const auto fault = faultLine.match(text);
        ASSERT_TRUE(fault.hasMatch());
        if (mode != u"abort") {
            EXPECT_TRUE(fault.captured(1).endsWith(u"/crash_helper"_s)) << fault.captured(1).toStdString();
        }
        // At least the faulting frame and one caller, each with its module.
        const QRegularExpression frameLine(u"[0-9A-F]{16}  [0-9A-F]{16}  [0-9A-F]{4}:[0-9A-F]{8} \\S+\r\n"_s);
        // A frame line holds address, frame, a segment:offset logical address and the module; at
        // least two must appear.
        EXPECT_GE(text.count(frameLine), 2);
        // The .pending file beside the report is what lets the next start show the notice.
        EXPECT_TRUE(QFile::exists(report + u".pending"_s));
    }
}

TEST(CrashReporter, ReportCarriesTimeAndRegisters)
{
    TempFolder dir;
    const QString report = dir.file(u"Tellvane.Rpt"_s);
    Crash(u"segv"_s, report);
    const QString text = DecodeReport(report);
    // The time stamp is the first line after the separator, with a two-digit year.
    const QRegularExpression timeLine(u"^//=+\r\r\n(\\d\\d-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d)\r\r\n"_s);
    const auto time = timeLine.match(text);
    ASSERT_TRUE(time.hasMatch());
    QDateTime written = QDateTime::fromString(time.captured(1), u"yy-MM-dd HH:mm:ss"_s);
    // fromString reads "yy" as 19yy, so whole centuries are added: with a current year 20xx,
    // 100×20 − 1900 = 100 years.
    written = written.addYears(100 * (QDate::currentDate().year() / 100) - 1900);
    // The stamp must lie within 120 s of now.
    EXPECT_LT(std::abs(written.secsTo(QDateTime::currentDateTime())), 120) << time.captured(1).toStdString();
#if defined(__x86_64__)
    for (const QString& reg : {u"RAX"_s, u"RBX"_s, u"RCX"_s, u"RDX"_s, u"RSI"_s, u"RDI"_s, u"R15"_s})
        EXPECT_TRUE(text.contains(QRegularExpression(u"\r\n"_s + reg + u":[0-9A-F]{16}\r\r\n"_s)))
            << reg.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression(u"CS:RIP:[0-9A-F]{4}:[0-9A-F]{16}\r\r\n"_s)));
    EXPECT_TRUE(
        text.contains(QRegularExpression(u"SS:RSP:[0-9A-F]{4}:[0-9A-F]{16}  RBP:[0-9A-F]{16}\r\r\n"_s)));
    // DS and ES are written as zero, while FS and GS carry values.
    EXPECT_TRUE(text.contains(QRegularExpression(u"DS:0000  ES:0000  FS:[0-9A-F]{4}  GS:[0-9A-F]{4}\r\n"_s)));
    EXPECT_TRUE(text.contains(QRegularExpression(u"\r\nFlags:[0-9A-F]{8}\r\n"_s)));
#endif
    // The address touched: the null pointer.
    EXPECT_TRUE(text.contains(u"Data address:   0000000000000000\r\r\n"_s));
}

TEST(CrashReporter, ReportsAreAppendedNeverTruncated)
{
    TempFolder dir;
    const QString report = dir.file(u"Tellvane.Rpt"_s);
    Crash(u"segv"_s, report);
    const QByteArray first = readFile(report);
    Crash(u"fpe"_s, report);
    const QByteArray both = readFile(report);
    // The second crash appends: the file grows and still starts with the first report's bytes.
    ASSERT_GT(both.size(), first.size());
    EXPECT_TRUE(both.startsWith(first));
    const QString text = DecodeReport(report);
    EXPECT_EQ(text.count(kSeparator), 2);
    // first.size() / 2 converts bytes to UTF-16 units, so the second separator begins exactly
    // where the first report ended.
    EXPECT_TRUE(text.mid(first.size() / 2).startsWith(kSeparator));
}

// A fault inside the handler writes a second report without a second message; a third entry gives
// up at once, so the process still ends.
TEST(CrashReporter, NestedFaults)
{
    for (const QString& mode : {u"nested"_s, u"nested3"_s}) {
        SCOPED_TRACE(mode.toStdString());
        TempFolder dir;
        const QString report = dir.file(u"Tellvane.Rpt"_s);
        const ChildRun run = Crash(mode, report);
        EXPECT_EQ(run.status, QProcess::CrashExit);
        EXPECT_EQ(run.code, SIGSEGV);
        EXPECT_EQ(run.standardError.count(u"Unexpected error occurred."_s), 1);
        // Both modes give one notice but two reports; the crash still ends with SIGSEGV, so a
        // fault on every handler entry does not keep the process alive.
        EXPECT_EQ(DecodeReport(report).count(kSeparator), 2);
    }
}

TEST(CrashReporter, UnwritableReportStillTellsAndEnds)
{
    TempFolder dir;
    // The folder does not exist, so the report cannot be written; the notice must still be printed
    // and the crash still end the process.
    const QString report = dir.file(u"missing folder/Tellvane.Rpt"_s);
    const ChildRun run = Crash(u"segv"_s, report);
    EXPECT_EQ(run.status, QProcess::CrashExit);
    EXPECT_EQ(run.code, SIGSEGV);
    EXPECT_TRUE(run.standardError.contains(CrashReporter::NoticeText(report)));
    EXPECT_FALSE(QFile::exists(report));
}

// The next start shows the message once, whichever of the start-up paths the crash used.
TEST(CrashReporter, PendingNoticeIsShownOnce)
{
    TempFolder dir;
    // A data folder with a logs subfolder, set as both the data and the program folder for this
    // run.
    QDir(dir.path()).mkpath(u"logs"_s);
    tv::DataPaths p;
    p.dataFolder = dir.path();
    p.programFolder = dir.path() + u"/"_s;
    tv::setPaths(p);

    const QString report = dir.file(u"Tellvane.Rpt"_s);
    Crash(u"segv"_s, report);
    // The next run is at its first report path still.
    CrashReporter::SetReportPath(dir.file(u"logs/Tellvane.Rpt"_s));
    EXPECT_EQ(CrashReporter::TakePendingNotice(), CrashReporter::NoticeText(report));
    // The second call returns nothing: the .pending file is removed while the report itself stays.
    EXPECT_EQ(CrashReporter::TakePendingNotice(), QString());
    EXPECT_FALSE(QFile::exists(report + u".pending"_s));
    EXPECT_TRUE(QFile::exists(report));

    // A crash beside a path this run set itself.
    TempFolder other;
    const QString elsewhere = other.file(u"Tellvane.Rpt"_s);
    Crash(u"abort"_s, elsewhere);
    // A crash in another folder is not seen until SetReportPath points there; then its notice
    // comes back and the path stays set.
    EXPECT_EQ(CrashReporter::TakePendingNotice(), QString());
    CrashReporter::SetReportPath(elsewhere);
    EXPECT_EQ(CrashReporter::TakePendingNotice(), CrashReporter::NoticeText(elsewhere));
    EXPECT_EQ(CrashReporter::ReportPath(), elsewhere);
    // Resets the paths so later tests do not inherit this run's folders.
    tv::setPaths(tv::DataPaths());
}

TEST(CrashReporter, InitialReportPathBesideTheProgram)
{
    const struct {
        const char16_t* program;
        const char16_t* report;
    } cases[] = {
        {u"/opt/tv/Tellvane.exe", u"/opt/tv/Tellvane.RPT"},
        {u"/opt/tv/Tellvane", u"/opt/tv/Tellvane.RPT"},
        {u"/opt/tv.d/Tellvane", u"/opt/tv.d/Tellvane.RPT"}, // a dot in a folder name is no extension
        {u"/opt/tv/Tellvane.ab", u"/opt/tv/Tellvane.ab.RPT"},
        {u"/opt/tv/Tellvane.bin2", u"/opt/tv/Tellvane.RPT"},
    };
    // The cases fix the rule by example: .exe and .bin2 are replaced by .RPT, a bare name gets
    // .RPT added, and .ab is kept with .RPT after it.
    for (const auto& c : cases)
        EXPECT_EQ(CrashReporter::InitialReportPath(QString::fromUtf16(c.program)),
                  QString::fromUtf16(c.report));
}
