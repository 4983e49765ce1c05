#pragma once
// tellvanectl: the command-line client. It reads the store of a data folder while Tellvane may be
// running, and never writes a list file: files are opened the way the program opens them (exclusive,
// retried while another process holds them), and a running instance is first asked to write its
// lists ("Global\TELLVANE", as the automation status query does).
//
// Adding a command is one row in the command table (Commands.cpp) and one function:
//     int runSomething(CtlContext& ctl, const QStringList& args);
// Output goes through CtlContext: Table() for people, Json() for scripts (--json).

#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <functional>
#include <span>
#include <string>

namespace tv::ctl {

// Exit codes.
inline constexpr int kOk = 0;
inline constexpr int kFailed = 1; // a list could not be read (what could be read is still printed)
inline constexpr int kUsage = 2;

class CtlContext;

struct Command {
    QString name;
    QString arguments; // shown in the usage, e.g. "FOLDER"
    QString summary;
    int minArguments = 0;
    int maxArguments = 0;
    std::function<int(CtlContext&, const QStringList&)> run;
    bool readsStore = true; // ask a running instance to write its lists first
};

std::span<const Command> commands();

// A table for people: a header row and rows of cells, printed with aligned columns.
struct Table {
    QStringList headers;
    QList<QStringList> rows;
};

class CtlContext {
public:
    CtlContext(QTextStream& out, QTextStream& err) : m_out(out), m_err(err) {}

    bool json = false;
    bool refresh = true;
    bool deliveryReport = false; // send-sms --delivery-report
    QString dataFolder;          // absolute, existing
    QString deviceId;            // CurDeviceID of that installation's profile; empty before the first phone

    // Prints the table, or `json` when --json was given.
    void Print(const Table& table, const QJsonValue& json);
    QTextStream& err() { return m_err; }
    QTextStream& out() { return m_out; }

    // "<device folder>/<list>.dat" when a phone is known, else the fallback folder's file.
    QString DeviceFile(const QString& listName, const QString& fallbackFolder) const;
    QString StoreFolder() const;

    // Reports a failed load in the program's own words and remembers the failure for the exit code.
    void LoadFailed(const QString& lastError);
    int Result() const { return m_failed ? kFailed : kOk; }

private:
    QTextStream& m_out;
    QTextStream& m_err;
    bool m_failed = false;
};

// Runs one command line (without the program name). `out` gets the result, `err` the diagnostics.
int Run(const QStringList& arguments, QTextStream& out, QTextStream& err);

// A text made safe for a terminal: control characters (which could carry escape sequences from a
// message text) become spaces; longer texts are cut to `maxLength` characters with "...".
QString CellText(const QString& text, qsizetype maxLength = -1);
// The same appended to `out`, and its length, without building the text.
void AppendCellText(QString& out, QStringView text, qsizetype maxLength = -1);
void AppendCellText(std::u16string& out, QStringView text, qsizetype maxLength = -1);
qsizetype CellTextLength(QStringView text, qsizetype maxLength = -1);

} // namespace tv::ctl
