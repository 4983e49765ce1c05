// The CSV export as a spreadsheet opens it (slow suite: LibreOffice's converter, installed by
// `scripts/setup --slow`). Read as text columns, every row and every character comes back (a cell
// knows one line break: a CR LF inside a text is one there); read as a spreadsheet reads it with
// formulas evaluated, a text that begins like a formula stays text.

#include "core/LinkState.h"
#include "core/Settings.h"
#include "exchange/CsvExportWriter.h"
#include "exchange/ExchangeForms.h"
#include "exchange/ExportJob.h"
#include "platform/DataPaths.h"
#include "store/Store.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace tv;
using tv::test::TempFolder;

namespace {

MessageRecord message(const QString& entryId, const QString& number, const QString& name, const QString& text)
{
    MessageRecord m;
    m.EntryId = entryId;
    m.FolderId = folder::Inbox;
    m.Number = number;
    m.Name = name;
    m.Text = text;
    m.DateTime = OleDate::FromDateTime(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
    m.Flags = flags::Read;
    return m;
}

class ExchangeSpreadsheet : public ::testing::Test {
protected:
    void SetUp() override
    {
        tv::test::UseInstallation(dir);
        publishSettings(Settings{});
        Store& local = store();
        local.inbox.Clear();
        local.folders.Clear();
        local.folders.CreateDefaults();
        for (int i = 0; i < int(texts.size()); ++i)
            local.inbox.Append(message(u"T%1"_s.arg(i), u"+4916%1"_s.arg(i), u"N\u00E4me %1"_s.arg(i), texts[i]));
        csv = dir.file(u"messages.csv"_s);
        ExportJob job(local, nullptr);
        job.SetTarget(csv);
        ASSERT_EQ(job.Prepare(), 0) << job.ErrorText().toStdString();
        linkState().jobState = -1;
        ASSERT_TRUE(job.Run()) << job.ErrorText().toStdString();
        linkState().jobState = 0;
    }

    // The file through LibreOffice: read with `importOptions`, written back as a CSV file that
    // quotes every text, then parsed by Python's csv module.
    QJsonArray throughSpreadsheet(const QString& importOptions)
    {
        const QString soffice = QStandardPaths::findExecutable(u"soffice"_s);
        if (soffice.isEmpty()) {
            ADD_FAILURE() << "soffice is not installed (scripts/setup --slow installs it)";
            return {};
        }
        const QString out = dir.file(u"out"_s);
        QDir().mkpath(out);
        QDir(out).removeRecursively();
        QProcess office;
        office.start(soffice, {u"-env:UserInstallation="_s + QUrl::fromLocalFile(dir.file(u"profile"_s)).toString(),
                               u"--headless"_s, u"--infilter=CSV:"_s + importOptions, u"--convert-to"_s,
                               u"csv:Text - txt - csv (StarCalc):9,34,76,1,,0,true,true,false,false,true"_s,
                               u"--outdir"_s, out, csv});
        if (!office.waitForFinished(240000) || office.exitCode() != 0) {
            ADD_FAILURE() << "soffice failed: " << office.readAllStandardError().constData();
            return {};
        }
        QProcess reader;
        reader.start(QStandardPaths::findExecutable(u"python3"_s),
                     {u"-c"_s,
                      u"import csv, json, sys\n"
                      "with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:\n"
                      "    sys.stdout.write(json.dumps(list(csv.reader(f, delimiter='\\t'))))\n"_s,
                      out + u"/messages.csv"_s});
        if (!reader.waitForFinished(60000) || reader.exitCode() != 0) {
            ADD_FAILURE() << "python3 failed: " << reader.readAllStandardError().constData();
            return {};
        }
        return QJsonDocument::fromJson(reader.readAllStandardOutput()).array();
    }

    TempFolder dir;
    QString csv;
    const QStringList texts = {
        u"Y\u0131lmaz \u2013 \u4F60\u597D \U0001F600\U0001F469\u200D\U0001F467"_s,
        u"two\nlines\r\nand more"_s,
        u"tab\tinside, \"quoted\", 'single'"_s,
        u"=HYPERLINK(\"http://evil.example/\";\"click\")"_s,
        u"+49 151 2345678"_s,
        u"-1"_s,
        u"@SUM(1;2)"_s,
        u"\u00E9\u00FF\u0100"_s,
    };
};

TEST_F(ExchangeSpreadsheet, EveryRowAndCharacterComesBackAsText)
{
    // Tab, double quote, UTF-8, from line 1, every one of the six columns as text.
    const QJsonArray rows = throughSpreadsheet(u"9,34,76,1,1/2/2/2/3/2/4/2/5/2/6/2"_s);
    ASSERT_EQ(rows.size(), texts.size());
    for (int i = 0; i < int(texts.size()); ++i) {
        const MessageRecord m = store().inbox.Records().at(std::size_t(i));
        const QStringList expected = {u"1"_s, m.EntryId, CsvCorrespondent(m, {}), ExchangeDateText(m.DateTime),
                                      QString::number(m.Flags), m.Text};
        const QJsonArray row = rows[i].toArray();
        ASSERT_EQ(row.size(), 6);
        for (int c = 0; c < 6; ++c) {
            const QString e = QString(expected[c]).replace(u"\r\n"_s, u"\n"_s);
            const bool formula = !e.isEmpty() && QStringView(u"=+-@").contains(e.front());
            EXPECT_EQ(row[c].toString(), formula ? u"'"_s + e : e) << "row " << i << " column " << c;
        }
    }
}

TEST_F(ExchangeSpreadsheet, ATextThatBeginsLikeAFormulaIsNotRun)
{
    // Standard columns, formulas evaluated: what a user gets who opens the file as it is.
    const QJsonArray rows = throughSpreadsheet(u"9,34,76,1,,1033,false,false,false,false,false,false,true"_s);
    ASSERT_EQ(rows.size(), texts.size());
    for (int i = 0; i < int(texts.size()); ++i) {
        const QString cell = rows[i].toArray().at(5).toString();
        EXPECT_TRUE(cell.contains(texts[i].left(3))) << "row " << i << ": " << cell.toStdString();
    }
    EXPECT_TRUE(rows[3].toArray().at(5).toString().contains(u"HYPERLINK(\"http://evil.example/\""_s));
}

} // namespace
