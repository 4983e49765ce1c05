// The export forms, byte for byte: fixtures written by hand from the element and column tables.

#include "exchange/ExchangeForms.h"

#include "exchange/CsvExportWriter.h"
#include "exchange/XmlExportWriter.h"

#include <QBuffer>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace tv;

namespace {

// Builds a message record for the tables below. The time goes through OleDate::FromDateTime, so
// passing an invalid QDateTime yields the invalid-date form in the output.
MessageRecord message(const QString& entryId, const QString& number, const QString& name, const QString& text,
                      const QDateTime& when, int flags)
{
    MessageRecord m;
    m.EntryId = entryId;
    m.Number = number;
    m.Name = name;
    m.Text = text;
    m.DateTime = OleDate::FromDateTime(when);
    m.Flags = flags;
    return m;
}

// 2024-03-05 07:08:09; ExchangeDateText renders it as "20240305070809", year then month, day,
// hour, minute and second, each zero-padded.
const QDateTime kWhen(QDate(2024, 3, 5), QTime(7, 8, 9));

TEST(ExchangeForms, DatesAndCorrespondents)
{
    EXPECT_EQ(ExchangeDateText(OleDate::FromDateTime(kWhen)), u"20240305070809"_s);
    // An invalid date is written as six "-1" groups rather than digits.
    EXPECT_EQ(ExchangeDateText(OleDate::FromDateTime(QDateTime())), u"-1-1-1-1-1-1"_s);
    const MessageRecord two = message(u"E"_s, u"0151,0152"_s, u"Ann,Bob"_s, {}, kWhen, 0);
    // Recipients put the numbers first and the names in angle brackets; the sender form quotes the
    // names and brackets the number, keeping commas as they are.
    EXPECT_EQ(RecipientsField(two), u"0151,0152<Ann,Bob>"_s);
    EXPECT_EQ(SenderField(two), u"\"Ann,Bob\"<0151,0152>"_s);

    // IsExchangeDateText accepts the fourteen-digit form only when it names a real moment (30
    // February and hour 25 fail), plus the invalid-date marker. It rejects thirteen digits, a
    // letter, an empty string and a leading "+".
    const struct {
        const char16_t* text;
        bool date;
    } dates[] = {{u"20240305070809", true},
                 {u"-1-1-1-1-1-1", true},
                 {u"20240230070809", false},
                 {u"20240305250809", false},
                 {u"2024030507080", false},
                 {u"2024030507080x", false},
                 {u"", false},
                 {u"+2024030507080", false}};
    for (const auto& d : dates)
        EXPECT_EQ(IsExchangeDateText(QString::fromUtf16(d.text)), d.date)
            << QString::fromUtf16(d.text).toStdString();
}

// Begin writes the device block and the folder list, each WriteItem appends one Item tagged with
// its folder id, and Finish closes the document. The output has no whitespace between elements.
TEST(ExchangeForms, XmlFileIsTheDocumentedFormByteForByte)
{
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    XmlExportWriter writer(&out);
    // Records are name, level, folder id and parent id; the second name carries "&", "<" and ">"
    // to check escaping inside Name.
    std::vector<FolderRecord> folders{{u"Inbox"_s, 0, 1, 0}, {u"Fam & <Friends>"_s, 1, 100000, 1}};
    // Device name, id and export date are written verbatim; the date string is not reformatted.
    ASSERT_TRUE(writer.Begin({u"My phone"_s, u"ID-1"_s, u"05/03/2024 07:08"_s}, folders));
    ASSERT_TRUE(writer.WriteItem(
        1, message(u"E1"_s, u"+4915"_s, u"Ann \"A\""_s, u"a<b> & c\r\nline 2 \U0001F600"_s, kWhen, 1)));
    // An empty entry id gives an empty EntryID element, and the invalid date gives the "-1" marker
    // in DateTime.
    ASSERT_TRUE(writer.WriteItem(3, message({}, u"0151,0152"_s, u"Ann,Bob"_s, u"x"_s, QDateTime(), 6)));
    ASSERT_TRUE(writer.Finish());

    // In Message, "\r" becomes "&#13;" while "\n" stays literal. Double quotes in text become
    // "&quot;", and a character outside the BMP is written as its UTF-8 bytes.
    const QByteArray expected =
        "<ExportResult><Device><DeviceName>My phone</DeviceName><DeviceID>ID-1</DeviceID>"
        "<ExportDate>05/03/2024 07:08</ExportDate></Device>"
        "<Folders><Folder><FolderID>1</FolderID><ParentFolderID>0</ParentFolderID><Level>0</Level>"
        "<Name>Inbox</Name></Folder>"
        "<Folder><FolderID>100000</FolderID><ParentFolderID>1</ParentFolderID><Level>1</Level>"
        "<Name>Fam &amp; &lt;Friends&gt;</Name></Folder></Folders>"
        "<Items><Item><FolderID>1</FolderID><EntryID>E1</EntryID>"
        "<Message>a&lt;b&gt; &amp; c&#13;\nline 2 \xF0\x9F\x98\x80</Message><Recipients></Recipients>"
        "<Sender>&quot;Ann &quot;A&quot;&quot;&lt;+4915&gt;</Sender><DateTime>20240305070809</DateTime>"
        "<Flags>1</Flags></Item>"
        "<Item><FolderID>3</FolderID><EntryID></EntryID><Message>x</Message>"
        "<Recipients>0151,0152&lt;Ann,Bob&gt;</Recipients><Sender></Sender><DateTime>-1-1-1-1-1-1</DateTime>"
        "<Flags>6</Flags></Item></Items></ExportResult>";
    EXPECT_EQ(bytes, expected);
}

TEST(ExchangeForms, CsvRowsAreTheDocumentedFormByteForByte)
{
    // Knows only "+4917000", so every other number has no contact name.
    const NameLookup contacts = [](const QString& number) {
        return number == u"+4917000"_s ? u"Ren\u00E9e Y\u0131lmaz"_s : QString();
    };
    // Each row is folder, entry id, correspondent, date, flags and text, separated by TABs and
    // ended by CRLF.
    const struct {
        int folder;
        MessageRecord m;
        QByteArray row;
    } rows[] = {
        {1, message(u"E1"_s, u"+4915"_s, u"Ann"_s, u"Hi"_s, kWhen, 1),
         "1\tE1\tAnn<+4915>\t20240305070809\t1\tHi\r\n"},
        // a draft: two TABs after the folder; no name: "<number>"
        {4, message({}, u"0151"_s, {}, u"d"_s, kWhen, 0), "4\t\t<0151>\t20240305070809\t0\td\r\n"},
        // a name that is only the number again is no name; the contact's name is the window's
        {1, message(u"E2"_s, u"+4915112"_s, u"+49 15112"_s, u"x"_s, kWhen, 1),
         "1\tE2\t<+4915112>\t20240305070809\t1\tx\r\n"},
        {1, message(u"E3"_s, u"+4917000"_s, u"+4917000"_s, u"x"_s, kWhen, 1),
         "1\tE3\tRen\xC3\xA9" "e Y\xC4\xB1lmaz<+4917000>\t20240305070809\t1\tx\r\n"},
        // line breaks, TAB and quotes: the field in quotes, quotes doubled, every character as it
        // is, in UTF-8; an invalid date begins with "-": a formula to a spreadsheet
        {3, message(u"E4"_s, u"01,02"_s, u"A,B \"b\""_s, u"a\nb\r\nc\td \u00E9\u20AC\U0001F600 \u2013"_s, QDateTime(), 6),
         "3\tE4\t\"A,B \"\"b\"\"<01,02>\"\t\"'-1-1-1-1-1-1\"\t6\t"
         "\"a\nb\r\nc\td \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 \xE2\x80\x93\"\r\n"},
        // texts a spreadsheet would run: quoted, with the apostrophe in front
        {1, message(u"E5"_s, u"1"_s, {}, u"=HYPERLINK(\"http://x\";\"y\")"_s, kWhen, 0),
         "1\tE5\t<1>\t20240305070809\t0\t\"'=HYPERLINK(\"\"http://x\"\";\"\"y\"\")\"\r\n"},
        {1, message(u"E6"_s, u"1"_s, {}, u"+1"_s, kWhen, 0), "1\tE6\t<1>\t20240305070809\t0\t\"'+1\"\r\n"},
        {1, message(u"E7"_s, u"1"_s, {}, u"-x"_s, kWhen, 0), "1\tE7\t<1>\t20240305070809\t0\t\"'-x\"\r\n"},
        {1, message(u"E8"_s, u"1"_s, {}, u"@SUM(A1)"_s, kWhen, 0),
         "1\tE8\t<1>\t20240305070809\t0\t\"'@SUM(A1)\"\r\n"},
        {1, message(u"E9"_s, u"1"_s, {}, u"\tx"_s, kWhen, 0), "1\tE9\t<1>\t20240305070809\t0\t\"'\tx\"\r\n"},
        {1, message(u"E10"_s, u"1"_s, {}, u"a=b"_s, kWhen, 0), "1\tE10\t<1>\t20240305070809\t0\ta=b\r\n"},
    };
    // CsvRow returns the finished row bytes, so each expectation is a byte comparison; the row
    // text is printed on failure.
    for (const auto& r : rows)
        EXPECT_EQ(CsvRow(r.folder, r.m, contacts), r.row) << r.row.constData();
}

// Every class of character the escaper tells apart, alone and between plain runs, with what Qt's
// XML stream writer made of them.
TEST(ExchangeForms, XmlTextIsEscapedAsTheStreamWriterDid)
{
    // Eight plain characters, so that special characters can be placed between ordinary runs and
    // at their edges.
    const QString plain8 = u"abcdefgh"_s;
    const struct {
        QString text;
        QByteArray xml;
    } cases[] = {
        {u""_s, ""},
        {u"<>&\"'"_s, "&lt;&gt;&amp;&quot;'"},
        {u"\"\"\""_s, "&quot;&quot;&quot;"}, // the longest escape fills the room to the end
        {u"a\tb\nc\rd"_s, "a\tb\nc&#13;d"},
        {QString(QChar(0x01)) + QChar(0x0B) + QChar(0x1F) + QChar(0x7F),
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\x7F"},
        {u"\u00E9\u07FF\u0800\u20AC\uFEFF\uFFFD"_s,
         "\xC3\xA9\xDF\xBF\xE0\xA0\x80\xE2\x82\xAC\xEF\xBB\xBF\xEF\xBF\xBD"},
        {QString(QChar(0xFFFE)) + QChar(0xFFFF), "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {u"\U0001F600\U0010FFFF"_s, "\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"},
        // lone surrogates: high at the end, high before a non-surrogate, low alone
        {u"a"_s + QChar(0xD83D), "a\xEF\xBF\xBD"},
        {QString(QChar(0xD83D)) + u"x"_s + QChar(0xDE00), "\xEF\xBF\xBDx\xEF\xBF\xBD"},
        {plain8 + plain8, "abcdefghabcdefgh"},
        {plain8 + u"<"_s + plain8 + u"\r"_s + plain8, "abcdefgh&lt;abcdefgh&#13;abcdefgh"},
        {u"abcdefg\U0001F600bcdefgh\u00FCbcdefgh\tb"_s, "abcdefg\xF0\x9F\x98\x80"
                                                        "bcdefgh\xC3\xBC"
                                                        "bcdefgh\tb"},
        {u"abcdefg"_s + QChar(0x80) + u"abcdefg"_s + QChar(0x1F) + u"x"_s, "abcdefg\xC2\x80"
                                                                           "abcdefg\xEF\xBF\xBDx"},
    };
    for (const auto& c : cases) {
        // Sized as the escaper's worst case: kXmlTextBytesPerUnit bytes for each UTF-16 unit, plus
        // kXmlTextSlackBytes. The zero fill marks nothing; it is cut off next.
        QByteArray out(c.text.size() * kXmlTextBytesPerUnit + kXmlTextSlackBytes, '\0');
        // AppendXmlText returns the end of what it wrote, so the difference from the start is the
        // written length.
        out.truncate(AppendXmlText(out.data(), c.text) - out.constData());
        EXPECT_EQ(out, c.xml) << c.text.toStdString();
    }
}

TEST(ExchangeForms, XmlWriterKeepsTheFileReadableWhateverTheText)
{
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    XmlExportWriter writer(&out);
    // Begin with no device fields and no folders is still accepted, so the item can be written
    // straight away.
    ASSERT_TRUE(writer.Begin({}, {}));
    // a control character and a lone surrogate cannot be held by XML: U+FFFD instead
    ASSERT_TRUE(
        writer.WriteItem(1, message(u"E"_s, u"1"_s, {}, u"a\u0001b"_s + QChar(0xD800) + u"c"_s, kWhen, 0)));
    ASSERT_TRUE(writer.Finish());
    EXPECT_TRUE(bytes.contains("<Message>a\xEF\xBF\xBD"
                               "b\xEF\xBF\xBD"
                               "c</Message>"))
        << bytes.constData();
}

} // namespace
