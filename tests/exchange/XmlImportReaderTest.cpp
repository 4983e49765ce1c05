// The import reader over good and bad files: names in any case, unknown elements, files that are
// cut, huge, or carry a document type declaration with entities.

#include "exchange/XmlImportReader.h"

#include "exchange/XmlExportWriter.h"

#include <QBuffer>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace tv;

namespace {

// The outcome of reading one file: ok turns false with the reader's error text as soon as the head
// or any item fails; whatever items were read before a failure stay in items.
struct Read {
    bool ok = false;
    QString error;
    ImportHead head;
    std::vector<ImportItem> items;
};

// Reads the same bytes twice, through two readers over two buffers: the first reads only the head,
// the second walks the items with the element index the head reported. NextItem gives 1 for each
// item, and any other value ends the loop; a negative value is a failure whose text replaces the
// head's.
Read readAll(const QByteArray& bytes)
{
    Read r;
    QBuffer in;
    in.setData(bytes);
    in.open(QIODevice::ReadOnly);
    XmlImportReader head(&in);
    r.ok = head.ReadHead(&r.head);
    r.error = head.ErrorText();
    // A head that fails leaves items empty; the second pass never starts.
    if (!r.ok) return r;
    // A fresh buffer over the same bytes, so the item reader starts at the first byte, not where
    // the head reader stopped.
    QBuffer again;
    again.setData(bytes);
    again.open(QIODevice::ReadOnly);
    XmlImportReader items(&again);
    ImportItem item;
    int got = 0;
    while ((got = items.NextItem(r.head.itemsElement, &item)) == 1)
        r.items.push_back(item);
    if (got < 0) {
        r.ok = false;
        r.error = items.ErrorText();
    }
    return r;
}

// One folder and one item; the message holds an escaped '<', a character reference for CR and a
// raw newline, which must come back together as CR LF.
const QByteArray kGood =
    "<ExportResult><Device><DeviceName>Ph</DeviceName><DeviceID>D1</DeviceID><ExportDate>today</ExportDate>"
    "</Device><Folders><Folder><FolderID>1</FolderID><ParentFolderID>0</ParentFolderID><Level>0</Level>"
    "<Name>Inbox</Name></Folder></Folders><Items><Item><FolderID>1</FolderID><EntryID>E1</EntryID>"
    "<Message>a&lt;b&#13;\nc</Message><Recipients></Recipients><Sender>\"A\"&lt;1&gt;</Sender>"
    "<DateTime>20240305070809</DateTime><Flags>1</Flags></Item></Items></ExportResult>";

TEST(XmlImportReader, ReadsTheExportForm)
{
    const Read r = readAll(kGood);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_TRUE(r.head.hasDevice && r.head.hasFolders && r.head.hasItems);
    EXPECT_EQ(r.head.deviceName, u"Ph"_s);
    EXPECT_EQ(r.head.deviceId, u"D1"_s);
    EXPECT_EQ(r.head.exportDate, u"today"_s);
    ASSERT_EQ(r.head.folders.size(), 1u);
    EXPECT_EQ(r.head.folders[0].name, u"Inbox"_s);
    EXPECT_EQ(r.head.itemCount, 1);
    ASSERT_EQ(r.items.size(), 1u);
    // "&lt;" becomes '<', "&#13;" becomes CR, and the raw newline stays LF, giving "a<b\r\nc".
    EXPECT_EQ(r.items[0].message, u"a<b\r\nc"_s);
    EXPECT_EQ(r.items[0].sender, u"\"A\"<1>"_s);
    EXPECT_EQ(r.items[0].dateTime, u"20240305070809"_s);
    EXPECT_EQ(r.items[0].flags, u"1"_s);
}

// Enough items for the writer to hand its buffer over many times, and one text larger than the
// whole buffer.
TEST(XmlImportReader, WhatTheWriterWritesReadsBackExactly)
{
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    XmlExportWriter writer(&out);
    MessageRecord m;
    // Every field carries characters that XML must escape ('&', '<', '>', "]]>", both quote
    // marks), and the text adds a lone CR, a tab and a character outside the BMP.
    m.EntryId = u"E&1"_s;
    m.Number = u"+49<1>"_s;
    m.Name = u"]]> \"quoted\" 'x'"_s;
    m.Text = u"<b>bold</b> &amp; \r\n\r \n\t \U0001F600 \u00E9 </Message>"_s;
    ASSERT_TRUE(writer.Begin({u"N\u00E4me"_s, u"ID"_s, u"d"_s}, {{u"<Inbox>"_s, 0, 1, 0}}));
    constexpr int kItems = 3000;
    for (int i = 0; i < kItems; ++i) {
        m.Flags = i;
        ASSERT_TRUE(writer.WriteItem(1, m));
    }
    MessageRecord large = m;
    // 300000 euro signs of three UTF-8 bytes each, about 900000 bytes, with a '&' that must be
    // escaped at the very end.
    large.Text = QString(300000, QChar(0x20AC)) + u"&"_s;
    ASSERT_TRUE(writer.WriteItem(1, large));
    ASSERT_TRUE(writer.Finish());

    const Read r = readAll(bytes);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.head.deviceName, u"N\u00E4me"_s);
    EXPECT_EQ(r.head.folders[0].name, u"<Inbox>"_s);
    ASSERT_EQ(r.items.size(), size_t(kItems + 1));
    for (int i = 0; i < kItems; ++i) {
        EXPECT_EQ(r.items[i].message, m.Text);
        EXPECT_EQ(r.items[i].entryId, m.EntryId);
        // The sender is the name in double quotes followed by the number in angle brackets, with
        // nothing inside either escaped or changed.
        EXPECT_EQ(r.items[i].sender, u"\"]]> \"quoted\" 'x'\"<+49<1>>"_s);
        EXPECT_EQ(r.items[i].flags, QString::number(i));
    }
    EXPECT_EQ(r.items.back().message, large.Text);
}

TEST(XmlImportReader, NamesInAnyCaseUnknownElementsAndTheLastOfARepeatedPart)
{
    // The root's name and unknown elements are ignored, the device part comes twice in different
    // case, a folder element is named dir, and two items parts follow, the later with an element
    // named whatever.
    const QByteArray bytes =
        "<anything><unknown><x>1</x></unknown><DEVICE><devicename>Old</devicename></DEVICE>"
        "<device><DeviceName>Ph</DeviceName><extra/></device>"
        "<folders><dir><folderid>1</folderid><NAME>In<i>box</i></NAME><level>0</level></dir></folders>"
        "<items><item><FolderId>9</FolderId></item></items>"
        "<Items><whatever><FOLDERID>1</FOLDERID><FolderID>2</FolderID><MessageClass>IPM</MessageClass>"
        "<unknown>u</unknown></whatever><x/></Items></anything>";
    const Read r = readAll(bytes);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    // From the later device part; "Old" from the first is dropped.
    EXPECT_EQ(r.head.deviceName, u"Ph"_s);
    ASSERT_EQ(r.head.folders.size(), 1u);
    EXPECT_EQ(r.head.folders[0].name, u"Inbox"_s); // the whole text content
    // The second of the two items parts, counted from 0; the item under the first part, with
    // folder 9, is never read.
    EXPECT_EQ(r.head.itemsElement, 1);
    // Every child of the chosen items part is an item, whatever its name: whatever and the empty
    // x.
    ASSERT_EQ(r.items.size(), 2u);
    EXPECT_EQ(r.items[0].folderId, u"1"_s); // the first of a repeated field
    EXPECT_EQ(r.items[0].messageClass, u"IPM"_s);
    EXPECT_TRUE(r.items[1].folderId.isEmpty());
}

// A root element with `count` attributes, then an ordinary export; a document nested `levels` deep.
QByteArray many(int count)
{
    // Wraps the good export in a root whose start tag holds count attributes a0='1', a1='1' and so
    // on.
    QByteArray bytes = "<a";
    for (int i = 0; i < count; ++i)
        bytes += " a" + QByteArray::number(i) + "='1'";
    return bytes + ">" + kGood + "</a>";
}

// Puts levels nested i elements inside Items inside a, so the deepest element stands levels + 2
// deep.
QByteArray deep(int levels)
{
    return "<a><Items>" + QByteArray("<i>").repeated(levels) + QByteArray("</i>").repeated(levels) +
           "</Items></a>";
}

TEST(XmlImportReader, BadFilesEndWithALineAndAReason)
{
    // 5 MiB of text in one message, and 5 MiB of '<' in one CDATA section; both must fail as too
    // large in one piece.
    const QByteArray huge =
        "<a><Items><Item><Message>" + QByteArray(5 * 1024 * 1024, 'x') + "</Message></Item></Items></a>";
    const QByteArray hugeCdata = "<a><![CDATA[" + QByteArray(5 * 1024 * 1024, '<') + "]]></a>";
    // The name shown on failure, the bytes, and a part of the text that the error must contain.
    const struct {
        const char* what;
        QByteArray bytes;
        const char* reason;
    } cases[] = {
        {"cut", kGood.left(kGood.size() - 30), "Premature end of document"},
        {"empty", QByteArray(), "Premature end of document"},
        {"not XML", "hello", "Start tag expected"},
        {"mismatched", "<a><b></a>", "Opening and ending tag mismatch"},
        {"huge text", huge, "in one piece"},
        {"huge CDATA", hugeCdata, "in one piece"},
        {"entity bomb",
         "<!DOCTYPE a [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">"
         "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\">]><a>&c;</a>",
         "Document type declarations"},
        {"external entity", "<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><a>&e;</a>",
         "Document type declarations"},
        {"external DTD", "<!DOCTYPE a SYSTEM \"http://example.invalid/x.dtd\"><a/>",
         "Document type declarations"},
        {"undeclared entity", "<a>&e;</a>", "not declared"},
        {"too many attributes", many(XmlImportReader::kMaxAttributes + 1), "more than 64 attributes"},
        {"too many attributes, huge", many(200000), "more than 64 attributes"},
        {"too deep", deep(XmlImportReader::kMaxDepth + 1), "nested more than 64 deep"},
        {"too deep, huge", deep(2000000), "nested more than 64 deep"},
    };
    for (const auto& c : cases) {
        const Read r = readAll(c.bytes);
        EXPECT_FALSE(r.ok) << c.what;
        // Each error, whatever its cause, begins with the line it was found at.
        EXPECT_TRUE(r.error.startsWith(u"At line "_s)) << c.what << ": " << r.error.toStdString();
        EXPECT_TRUE(r.error.contains(QLatin1StringView(c.reason))) << c.what << ": " << r.error.toStdString();
    }
}

// What the limits allow still reads: attributes up to the cap (also where '=' and '>' stand in
// quoted values, comments, CDATA sections and processing instructions, which count for nothing),
// and nesting up to the cap inside a value.
TEST(XmlImportReader, WithinTheLimitsAFileStillReads)
{
    QByteArray attributes;
    // One fewer attribute than the cap, whose quoted values hold '=' and '>' that must not end the
    // tag or count as attributes.
    for (int i = 1; i < XmlImportReader::kMaxAttributes; ++i)
        attributes += " a" + QByteArray::number(i) + "=\"x=y>z\"";
    // Comments, a processing instruction and a CDATA section full of "a=b" and "a=1" text that
    // looks like attributes.
    const QByteArray noise = "<!-- a=b c=d e=f -->" + QByteArray("<!-- = -->").repeated(100) +
                             "<?pi a=b c=d?><![CDATA[<x " + QByteArray("a=1 ").repeated(100) + ">]]>";
    QByteArray bytes = kGood;
    // sizeof("<ExportResult") - 1 is 13, the position right after the root's name, so the
    // attributes land inside its start tag.
    bytes.insert(int(sizeof("<ExportResult") - 1), attributes);
    bytes.insert(bytes.indexOf("<Items>"), noise);
    const Read r = readAll(bytes);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    ASSERT_EQ(r.items.size(), 1u);

    // The export's own four levels leave room for 60 more inside a message.
    const int inner = XmlImportReader::kMaxDepth - 4;
    QByteArray nested = kGood;
    // The escaped "a&lt;b" is replaced by inner nested b elements around "deep"; the message keeps
    // only their text content.
    nested.replace("a&lt;b", QByteArray("<b>").repeated(inner) + "deep" + QByteArray("</b>").repeated(inner));
    const Read d = readAll(nested);
    ASSERT_TRUE(d.ok) << d.error.toStdString();
    // The literal with "&#13;" turned into CR gives "deep\r\nc", the text the reader should
    // return.
    EXPECT_EQ(d.items[0].message, u"deep&#13;\nc"_s.replace(u"&#13;"_s, u"\r"_s));
}

TEST(XmlImportReader, TooManyFolders)
{
    QByteArray bytes = "<a><Folders>";
    // Counting up to and including the cap writes one folder more than allowed.
    for (int i = 0; i <= XmlImportReader::kMaxFolders; ++i)
        bytes += "<F><FolderID>1</FolderID></F>";
    bytes += "</Folders></a>";
    const Read r = readAll(bytes);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(u"folders"_s)) << r.error.toStdString();
}

} // namespace
