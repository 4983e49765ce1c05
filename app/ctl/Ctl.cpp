/*
 * Runs one command line of the command-line client. Run reads the options and the command name,
 * checks the argument count against the command table, works out the data folder and the current
 * phone, asks a running instance to write its lists when the command reads the store, and then
 * calls the command. Commands print through CtlContext, which writes either an aligned table or
 * JSON, builds the list paths and remembers failed loads for the exit code. CellText and its
 * helpers turn terminal control characters into spaces and cut long texts with "...".
 */
#include "app/ctl/Ctl.h"

#include "platform/DataPaths.h"
#include "platform/LockFile.h"
#include "platform/NamedEvent.h"
#include "platform/Profile.h"
#include "store/Store.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QStandardPaths>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace tv::ctl {
namespace {

// How long a running instance gets to write its lists, as the automation status query waits.
constexpr int kSaveWaitMs = 3000;

void printUsage(QTextStream& s)
{
    s << "Usage: tellvanectl COMMAND [ARGUMENTS] [--data-dir DIR] [--json] [--no-refresh] "
         "[--delivery-report]\n\n"
         "Reads the lists of a Tellvane data folder (default: the user's own; also TELLVANE_DATA_DIR).\n"
         "A running Tellvane is asked to write its lists first unless --no-refresh is given.\n\n"
         "Commands:\n";
    for (const Command& c : commands()) {
        // A head such as "messages FOLDER" is padded to 20 characters; a longer head is not cut,
        // so its summary starts further right.
        const QString head = c.name + (c.arguments.isEmpty() ? QString() : u" "_s + c.arguments);
        s << "  " << head.leftJustified(20) << " " << c.summary << "\n";
    }
    s << "\nOptions: --help, --version.\n"
         "Exit status: 0 success, 1 a list or the data folder could not be read, 2 usage error.\n";
    s.flush();
}

// The data folder as the program works it out, without creating anything.
QString dataFolderFrom(const QString& given)
{
    // Order: --data-dir, then TELLVANE_DATA_DIR, then a fixed subfolder of the platform's generic
    // data location; when that location is unknown the result is empty, which Run rejects.
    QString data = given.isEmpty() ? qEnvironmentVariable("TELLVANE_DATA_DIR") : given;
    if (!data.isEmpty()) return QDir::cleanPath(QDir(data).absolutePath());
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return base.isEmpty() ? QString() : QDir::cleanPath(base + u"/Tellvane Free"_s);
}

// CurDeviceID of the installation, read without creating a profile where there is none.
QString currentDeviceId(const DataPaths& p)
{
    // An explicitly given folder without the profile file means that no phone is known.
    if (p.dataFolderGiven && !QFileInfo::exists(p.dataFile(u"Tellvane.ini"_s))) return {};
    const auto profile = openProfile(p);
    return profile->value(u"device/CurDeviceID"_s).toString();
}

void askRunningInstanceToSave(CtlContext& ctl)
{
    // The instance lock is held only while an instance runs.
    if (!LockFile::IsLocked(ctl.dataFolder + u'/' + kSingleInstanceLockName.toString()))
        return; // nobody holds the lists in memory: the files are current
    NamedEvent saveLists(kSaveListsEventName);
    if (!saveLists.IsValid()) {
        ctl.err() << "tellvanectl: cannot reach the running Tellvane (" << saveLists.ErrorText()
                  << "); showing the files as they are.\n";
        return;
    }
    // The ticket from Pulse is handed to Wait, which has kSaveWaitMs to be signalled; failing
    // that, the files are still read.
    quint32 ticket = saveLists.Pulse();
    if (saveLists.Wait(kSaveWaitMs, &ticket) != NamedEvent::Signalled)
        ctl.err() << "tellvanectl: the running Tellvane did not confirm writing its lists; showing the files "
                     "as they are.\n";
}

} // namespace

namespace {

// C0, DEL, C1, the line and paragraph separators, the bidirectional embeddings and isolates.
bool isTerminalControl(char16_t u)
{
    // Subtracting in char16_t wraps around, so each range needs only one unsigned comparison: u -
    // 0x7F <= 0x20 holds only for 0x7F..0x9F, then 0x2028..0x202E and 0x2066..0x2069. The bitwise
    // | evaluates every test without branching.
    return unsigned(u < 0x20) | unsigned(char16_t(u - 0x7F) <= 0x20) |
           unsigned(char16_t(u - 0x2028) <= 0x06) | unsigned(char16_t(u - 0x2066) <= 0x03);
}

// Nearly every text has none: a look at all of it without stopping early, which the compiler can
// do many characters at a time, settles that before any copying.
bool hasTerminalControl(QStringView text)
{
    const char16_t* units = text.utf16();
    unsigned any = 0;
    for (qsizetype i = 0; i < text.size(); ++i)
        any |= unsigned(isTerminalControl(units[i]));
    return any != 0;
}

void append(QString& out, QStringView text)
{
    out.append(text);
}

void append(std::u16string& out, QStringView text)
{
    out.append(text.utf16(), size_t(text.size()));
}

template <typename Text> void appendCellText(Text& out, QStringView text, qsizetype maxLength)
{
    // A text is cut only when maxLength is at least 3 and the text is longer; the default -1 never
    // cuts. With maxLength 10 and a 15-character text, 7 characters are kept and "..." is added,
    // giving 10.
    const bool cut = maxLength >= 3 && text.size() > maxLength;
    const QStringView kept = text.first(cut ? CellTextLength(text, maxLength) - 3 : text.size());
    if (!hasTerminalControl(kept)) {
        append(out, kept);
    } else {
        // Copied in runs between the characters that are replaced.
        qsizetype run = 0;
        for (qsizetype i = 0; i < kept.size(); ++i) {
            // Each control character becomes exactly one space, so the output length matches
            // CellTextLength.
            if (!isTerminalControl(kept[i].unicode())) continue;
            append(out, kept.sliced(run, i - run));
            append(out, u" ");
            run = i + 1;
        }
        append(out, kept.sliced(run));
    }
    if (cut) append(out, u"...");
}

} // namespace

void AppendCellText(QString& out, QStringView text, qsizetype maxLength)
{
    appendCellText(out, text, maxLength);
}

void AppendCellText(std::u16string& out, QStringView text, qsizetype maxLength)
{
    appendCellText(out, text, maxLength);
}

qsizetype CellTextLength(QStringView text, qsizetype maxLength)
{
    // With a high surrogate at position 7 and maxLength 10, only 6 characters are kept, so the
    // result has 9.
    if (maxLength < 3 || text.size() <= maxLength) return text.size();
    // Cut to leave room for "...", never between the two halves of a character.
    qsizetype kept = maxLength - 3;
    if (kept > 0 && text[kept - 1].isHighSurrogate()) --kept;
    return kept + 3;
}

QString CellText(const QString& text, qsizetype maxLength)
{
    QString out;
    // The reserved size is exact, because replacements keep one character for one.
    out.reserve(CellTextLength(text, maxLength));
    AppendCellText(out, text, maxLength);
    return out;
}

void CtlContext::Print(const Table& table, const QJsonValue& value)
{
    if (json) {
        // A value that is neither an array nor an object is printed as an empty object.
        const QJsonDocument doc =
            value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
        m_out << QString::fromUtf8(doc.toJson(QJsonDocument::Indented));
        m_out.flush();
        return;
    }
    // Each column is as wide as its widest cell, header included.
    QList<qsizetype> widths;
    for (const QString& h : table.headers)
        widths.append(h.size());
    for (const QStringList& row : table.rows)
        for (qsizetype i = 0; i < row.size() && i < widths.size(); ++i)
            widths[i] = std::max(widths[i], row[i].size());
    auto printRow = [&](const QStringList& cells) {
        QString line;
        for (qsizetype i = 0; i < cells.size(); ++i) {
            const bool last = i + 1 == cells.size();
            // The last cell is not padded, and trailing spaces are trimmed, so a row whose last
            // cells are empty ends cleanly.
            line += last ? cells[i] : cells[i].leftJustified(widths[i]) + u"  "_s;
        }
        while (line.endsWith(u' '))
            line.chop(1);
        m_out << line << '\n';
    };
    printRow(table.headers);
    for (const QStringList& row : table.rows)
        printRow(row);
    m_out.flush();
}

QString CtlContext::StoreFolder() const
{
    return dataFolder + u"/Folders"_s;
}

QString CtlContext::DeviceFile(const QString& listName, const QString& fallbackFolder) const
{
    // With deviceId "abc" and list "inbox" this gives "<data folder>/Folders/abc/inbox.dat"; with
    // no phone it gives "<fallback>/inbox.dat".
    const QString folder = deviceId.isEmpty() ? fallbackFolder : StoreFolder() + u'/' + deviceId;
    return folder + u'/' + listName + u".dat"_s;
}

void CtlContext::LoadFailed(const QString& lastError)
{
    // The program's own words: "Failed to load folder.  %1" with the path and the system's text.
    m_err << "Failed to load folder.  " << QString(lastError).replace(u'\n', u' ').trimmed() << '\n';
    m_err.flush();
    m_failed = true;
}

int Run(const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    CtlContext ctl(out, err);
    QString givenDataDir;
    QStringList positional;
    // Options may stand anywhere on the line; any other argument, including a bare "--", is
    // positional. --help and --version end the run as soon as they are reached.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == u"--json"_s) {
            ctl.json = true;
        } else if (a == u"--no-refresh"_s) {
            ctl.refresh = false;
        } else if (a == u"--delivery-report"_s) {
            ctl.deliveryReport = true;
        } else if (a == u"--data-dir"_s) {
            if (i + 1 >= arguments.size()) {
                err << "tellvanectl: --data-dir needs a folder\n";
                return kUsage;
            }
            givenDataDir = arguments[++i];
        } else if (a.startsWith(u"--data-dir="_s)) {
            // 11 is the length of "--data-dir=".
            givenDataDir = a.mid(11);
        } else if (a == u"--help"_s || a == u"-h"_s) {
            printUsage(out);
            return kOk;
        } else if (a == u"--version"_s) {
            out << "tellvanectl " << TELLVANE_VERSION << "\n";
            out.flush();
            return kOk;
        } else if (a.startsWith(u"--"_s) && a.size() > 2) {
            err << "tellvanectl: unknown option " << a << "\n";
            printUsage(err);
            return kUsage;
        } else {
            positional.append(a);
        }
    }
    if (positional.isEmpty()) {
        printUsage(err);
        return kUsage;
    }
    const QString name = positional.takeFirst();
    const auto found =
        std::find_if(commands().begin(), commands().end(), [&](const Command& c) { return c.name == name; });
    if (found == commands().end()) {
        err << "tellvanectl: unknown command " << name << "\n";
        printUsage(err);
        return kUsage;
    }
    const Command& command = *found;
    // For example "messages" without FOLDER, or "pairing" with three arguments, ends here.
    if (positional.size() < command.minArguments || positional.size() > command.maxArguments) {
        err << "tellvanectl: usage: tellvanectl " << command.name << " " << command.arguments << "\n";
        return kUsage;
    }

    DataPaths p;
    p.dataFolder = dataFolderFrom(givenDataDir);
    // True when either source was set; currentDeviceId relies on it.
    p.dataFolderGiven = !givenDataDir.isEmpty() || !qEnvironmentVariable("TELLVANE_DATA_DIR").isEmpty();
    // The folder must already exist; nothing is created.
    if (p.dataFolder.isEmpty() || !QFileInfo(p.dataFolder).isDir()) {
        err << "tellvanectl: no Tellvane data folder at \"" << p.dataFolder << "\"\n";
        return kFailed;
    }
    // Later calls to paths(), such as the profile lookup in export, see this same folder.
    setPaths(p);
    ctl.dataFolder = p.dataFolder;
    ctl.deviceId = currentDeviceId(p);
    // The identifier names a folder: it must stay one folder below the store folder.
    if (!ctl.deviceId.isEmpty() && !IsUsableDeviceId(ctl.deviceId)) {
        err << "tellvanectl: the profile names an unusable phone folder \"" << CellText(ctl.deviceId)
            << "\"\n";
        return kFailed;
    }
    // Only for commands that read the store, and never with --no-refresh.
    if (command.readsStore && ctl.refresh) askRunningInstanceToSave(ctl);
    return command.run(ctl, positional);
}

} // namespace tv::ctl
