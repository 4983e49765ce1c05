// The HTML pages: templates, placeholders, escaping, smileys, the sender picture and the files.

#include "view/HtmlPages.h"

#include "core/Settings.h"
#include "contacts/ContactStore.h"
#include "platform/DataPaths.h"
#include "platform/ErrnoText.h"
#include "tests/support/TestSupport.h"
#include "view/Smileys.h"
#include "view/Themes.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTextDocument>
#include <QUrl>
#include <cerrno>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using tv::test::TempFolder;

namespace {

QByteArray Utf16Le(const QString& text)
{
    QByteArray bytes;
    for (const QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

QString FromUtf16Le(const QByteArray& bytes)
{
    QString text;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        text.append(QChar(char16_t(quint8(bytes[i]) | (quint8(bytes[i + 1]) << 8))));
    return text;
}

// What a reader sees of a page: Qt's rich text, as the message view shows it.
QString ShownText(const QString& page)
{
    QTextDocument doc;
    doc.setHtml(page);
    return doc.toPlainText();
}

// A program folder and a data folder of its own, with the templates each test writes.
class Pages : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir(program.path()).mkpath(u"html"_s);
        tv::DataPaths p;
        p.dataFolder = data.path();
        p.programFolder = program.path() + u'/';
        tv::setPaths(p);
        tv::contactList().Clear();
        tv::settingsRecord().ActiveTheme = program.path() + u"/image/Themes/BluePattern.jpg"_s;
    }
    void TearDown() override
    {
        tv::contactList().Clear();
        tv::settingsRecord().ActiveTheme.clear();
        tv::setPaths({});
    }
    void WriteTemplate(const QString& name, const QString& text)
    {
        tv::test::writeFile(program.file(u"html/"_s + name + u".html"_s), Utf16Le(text));
    }
    QString Url(const QString& relative) const { return tv::PageUrl(program.path() + u'/' + relative); }
    QString Img(const QString& smileyFile) const { return u"<img src='"_s + Url(smileyFile) + u"'>"_s; }

    // A contact with a picture of the given size; returns its id.
    int ContactWithPicture(const QString& name, const QString& number, int width, int height)
    {
        const int id = tv::contactList().Add(name, number, QString(), QString(), tv::Mobile, true, false);
        QDir().mkpath(tv::ContactPicturesFolder());
        QImage picture(width, height, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        EXPECT_TRUE(
            picture.save(tv::ContactPicturesFolder() + u'/' + QString::number(id) + u".jpg"_s, "JPEG"));
        return id;
    }

    TempFolder data;
    TempFolder program;
};

// Each case overwrites the same t.html and loads it again. A CR LF pair keeps its CR and loses its
// LF, so "\r\n" becomes "\r". A lone LF joins the lines with nothing between them. The FF FE mark
// survives as U+FEFF at the start of the text. A UTF-8 copy without a mark still decodes é and ☺.
// An empty file counts as loaded with empty text.
TEST_F(Pages, LoadTemplateJoinsLinesKeepsCarriageReturnsAndMark)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        QString expected;
    };
    const QString bom(QChar(0xFEFF));
    const Case cases[] = {
        {"UTF-16LE, CR LF lines", Utf16Le(u"<html>\r\n<body>$BODYTEXT$\r\n</html>"_s),
         u"<html>\r<body>$BODYTEXT$\r</html>"_s},
        {"byte-order mark stays", QByteArray("\xFF\xFE", 2) + Utf16Le(u"a\nb"_s), bom + u"ab"_s},
        {"an editor's UTF-8 copy", u"<p>caf\u00e9\n\u263a</p>\n"_s.toUtf8(), u"<p>caf\u00e9\u263a</p>"_s},
        {"empty file", QByteArray(), QString()},
    };
    // All cases reuse one file name, so a shorter case after a longer one also checks that no
    // bytes of the earlier content leak into the load.
    for (const Case& c : cases) {
        tv::test::writeFile(program.file(u"html/t.html"_s), c.bytes);
        const tv::LoadedTemplate t = tv::LoadTemplate(u"t"_s);
        EXPECT_TRUE(t.loaded) << c.what;
        EXPECT_EQ(t.text, c.expected) << c.what;
    }
}

TEST_F(Pages, MissingOrUnsafeTemplateGivesPathAndSystemText)
{
    // A missing template is reported as not loaded. Its text is then the full path in upper case,
    // a newline and the system message for ENOENT, which is what MessagePage later shows in its
    // place.
    const tv::LoadedTemplate missing = tv::LoadTemplate(u"body2"_s);
    EXPECT_FALSE(missing.loaded);
    EXPECT_EQ(missing.text,
              (program.path() + u"/html/body2.html"_s).toUpper() + u'\n' + tv::ErrnoText(ENOENT));

    // A rule's name picks the e-mail template: it must not lead out of the html folder.
    tv::test::writeFile(program.file(u"secret.html"_s), Utf16Le(u"secret"_s));
    // secret.html really exists one folder above html, so a load that followed ".." in either
    // slash form would succeed. All four names, the empty one included, must instead fail with the
    // EINVAL text at the end.
    for (const QString& name : {u"../secret"_s, u"..\\secret"_s, u".."_s, u""_s}) {
        const tv::LoadedTemplate t = tv::LoadTemplate(name);
        EXPECT_FALSE(t.loaded) << name.toStdString();
        EXPECT_TRUE(t.text.endsWith(tv::ErrnoText(EINVAL))) << name.toStdString();
    }
}

TEST_F(Pages, MissingBody2ShowsItsPathAndTheReasonAsText)
{
    // No body2 template was written in this test, so the page consists of the load error itself.
    // Both the upper-case path and the ENOENT reason must survive rich-text rendering.
    const QString page = tv::MessagePage(u"hello"_s, u"Ann"_s, u"+4912345678"_s, u"1/2/26 10:00"_s);
    const QString shown = ShownText(page);
    EXPECT_TRUE(shown.contains((program.path() + u"/html/body2.html"_s).toUpper())) << shown.toStdString();
    EXPECT_TRUE(shown.contains(tv::ErrnoText(ENOENT))) << shown.toStdString();
}

TEST_F(Pages, MessagePageFillsEveryPlaceholderInOrder)
{
    // The template's newlines are dropped when loading. $LABELFROM$, $LABELDATE$ and $LABELMSG$
    // become From, Date and Message Text. With no contact picture, $IMAGE$ falls back to MAIL.PNG
    // and $BORDER$ becomes empty, leaving "' >". $THEME$ takes the URL of the ActiveTheme set in
    // SetUp.
    WriteTemplate(
        u"body2"_s,
        u"[$LABELFROM$:$FROM$]\n[$LABELDATE$=$DATE$]\n[$LABELMSG$ $BODYTEXT$]\n<img src='$IMAGE$' $BORDER$>"
        "<body background='$THEME$'>"_s);
    const QString page =
        tv::MessagePage(u"Hi there\r\nsecond line"_s, u"Ann"_s, u"+4912345678"_s, u"1/2/26 10:00"_s);
    EXPECT_EQ(page, u"[From:Ann][Date=1/2/26 10:00][Message Text Hi there<BR>second line]<img src='"_s +
                        Url(u"image/MAIL.PNG"_s) + u"' ><body background='"_s +
                        Url(u"image/Themes/BluePattern.jpg"_s) + u"'>"_s);
    // A message written here names its recipient, and says so.
    EXPECT_TRUE(tv::MessagePage(u"x"_s, u"Ann"_s, QString(), QString(), tv::PageName::Recipient)
                    .startsWith(u"[To:Ann]"_s));
}

TEST_F(Pages, LaterPlaceholdersReachIntoEarlierValues)
{
    // Replacements run one after the other over the whole page, as the template format promises.
    WriteTemplate(u"body2"_s, u"$FROM$|$BODYTEXT$|$DATE$"_s);
    // Together with the case after it, this pins the replacement order. The body's $DATE$ and
    // $FROM$ get filled, so $BODYTEXT$ is inserted before both of them. A name of "$BODYTEXT$"
    // stays as typed, so $FROM$ is inserted after $BODYTEXT$.
    EXPECT_EQ(tv::MessagePage(u"sent $DATE$ by $FROM$"_s, u"Bo"_s, QString(), u"today"_s),
              u"Bo|sent today by Bo|today"_s);
    // A placeholder inside a value inserted later stays as typed.
    EXPECT_EQ(tv::MessagePage(u"x"_s, u"$BODYTEXT$"_s, QString(), QString()), u"$BODYTEXT$|x|"_s);
}

TEST_F(Pages, SmileysInTextNameAndLineBreaks)
{
    WriteTemplate(u"body2"_s, u"<p>$FROM$</p><p>$BODYTEXT$</p>"_s);
    // The sender name runs through smiley replacement as well, so "Joe :P" gains a picture. CR LF
    // in the body becomes <BR>, and no CR is left anywhere on the page.
    const QString page = tv::MessagePage(u"Great :)\r\nsee you (Y)"_s, u"Joe :P"_s, QString(), QString());
    EXPECT_EQ(page, u"<p>Joe "_s + Img(u"smiley/tounge_smile.png"_s) + u"</p><p>Great "_s +
                        Img(u"smiley/smile.png"_s) + u"<BR>see you "_s + Img(u"smiley/thumbs_up.png"_s) +
                        u"</p>"_s);
    EXPECT_FALSE(page.contains(u'\r'));
}

TEST_F(Pages, EverySmileyCodeBecomesItsPicture)
{
    // Each code is escaped first because ReplaceSmileys works on a page whose text is already
    // escaped. A code containing a quote or ampersand must match in that escaped form.
    for (const tv::Smiley& s : tv::SmileyTable()) {
        QString page = u"<p>a "_s + tv::EscapeHtml(s.code) + u" b</p>"_s;
        tv::ReplaceSmileys(page);
        EXPECT_EQ(page, u"<p>a "_s + Img(s.file) + u" b</p>"_s) << s.code.toStdString();
    }
    // The picker's codes that the table lacks stay text.
    for (const QString& code : {u";)"_s, u":-("_s, u":#"_s}) {
        // None of these three codes has a character that escaping would change, so they are used
        // as they are.
        QString page = code;
        tv::ReplaceSmileys(page);
        EXPECT_EQ(page, code) << code.toStdString();
    }
    // Codes that share characters: the table's order decides, pass by pass.
    QString page = u":'(Y) :-) :o) %-("_s;
    // The (Y) pass runs before any code starting with ":'" and takes the parenthesis, leaving ":'"
    // as text. ":-)" and ":o)" both give smile.png, and "%-(" gives confused.png.
    tv::ReplaceSmileys(page);
    EXPECT_EQ(page, u":'"_s + Img(u"smiley/thumbs_up.png"_s) + u" "_s + Img(u"smiley/smile.png"_s) + u" "_s +
                        Img(u"smiley/smile.png"_s) + u" "_s + Img(u"smiley/confused.png"_s));
}

TEST_F(Pages, SmileysNeverTouchMarkup)
{
    // Smiley-like sequences sit in an attribute value, an HTML comment, a style block, inline
    // style text such as "color:darkred" and "x:p", and an image path. Only the ":D" in the text
    // after all markup may turn into a picture.
    const QString markup =
        u"<p title=':)' style=\"color:darkred; x:p\"><!-- :D --><style>a:dark{}</style><img src='/x/(Y).png'>"_s;
    QString page = markup + u":D</p>"_s;
    tv::ReplaceSmileys(page);
    EXPECT_EQ(page, markup + Img(u"smiley/teeth_smile.png"_s) + u"</p>"_s);
}

TEST_F(Pages, HostileTextsStayText)
{
    WriteTemplate(u"body2"_s, u"<html><body><p>$FROM$</p><p>$BODYTEXT$</p></body></html>"_s);
    // Each repetition is a surrogate pair plus "<i>", five UTF-16 units. So this text is 100000
    // units long, enough to test that escaping and rendering cope with large input.
    const QString longText = QString(u"\U0001F600<i>"_s).repeated(20000);
    const QString hostile[] = {
        u"<b>bold</b> <i>it</i> <font color=red>red</font>"_s,
        u"<img src='file:///etc/passwd'> <img src=x onerror=alert(1)>"_s,
        u"<a href=\"javascript:alert(1)\">click</a>"_s,
        u"&lt;not an entity&gt; &amp;amp; &#60;b&#62; &nbsp;"_s,
        u"it's \"quoted\" 'twice'"_s,
        u"</p></body></html><p style='font-size:80pt'>big"_s,
        u"<!-- <style>p { color: red }</style> <script>x()</script>"_s,
        u"emoji \U0001F600 \U0001D11E beyond the BMP, \u00e9\u0301 combined"_s,
        longText,
    };
    for (const QString& text : hostile) {
        // The same text fills name, number, body and date. The template shows only the name and
        // the body, so the rendered page reads as the two joined by the paragraph break. No raw
        // <img> may appear, since the template has none and every tag in the texts must arrive
        // escaped.
        const QString page = tv::MessagePage(text, text, text, text);
        EXPECT_EQ(ShownText(page), text + u'\n' + text) << text.left(80).toStdString();
        EXPECT_FALSE(page.contains(u"<img"_s)) << text.left(80).toStdString();
    }
}

TEST_F(Pages, ContactPictureSizeAndBorder)
{
    struct Case {
        int width, height, shownWidth, shownHeight;
    };
    // Pictures are scaled to fit 70x70 while keeping their shape, and fractions are cut off.
    // 71x200 gives 70*71/200 = 24.85, so 24x70. 300x299 gives 299*70/300 = 69.77, so 70x69.
    // Smaller pictures keep their size, and 0x0 stays 0x0.
    const Case cases[] = {
        {140, 70, 70, 35}, {70, 70, 70, 70},   {50, 30, 50, 30},
        {71, 200, 24, 70}, {300, 299, 70, 69}, {0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // The outputs start at -1 so that a call which leaves one unset cannot pass by accident.
        int w = -1, h = -1;
        tv::FitPictureSize(c.width, c.height, &w, &h);
        EXPECT_EQ(w, c.shownWidth) << c.width << "x" << c.height;
        EXPECT_EQ(h, c.shownHeight) << c.width << "x" << c.height;
    }

    // The contact stores "+49 171 1234567" but is looked up by "01711234567", so the match has to
    // get past the spaces and the country prefix. SenderPicture returns the picture path. It
    // rewrites only $BORDER$ in the page, with the fitted 70x35 size, and leaves $IMAGE$ in place.
    const int id = ContactWithPicture(u"Ann"_s, u"+49 171 1234567"_s, 140, 70);
    QString page = u"<img src='$IMAGE$' $BORDER$>"_s;
    const QString picture = tv::SenderPicture(u"Ann"_s, u"01711234567"_s, page);
    EXPECT_EQ(picture, tv::ContactPicturePath(id));
    EXPECT_EQ(
        page,
        u"<img src='$IMAGE$' style='border-right: #bf6f00 thin solid; border-top: #bf6f00 thin solid; "
        "border-left: #bf6f00 thin solid; border-bottom: #bf6f00 thin solid; width: 70px; height: 35px' "
        "width='70' height='35'>"_s);
}

TEST_F(Pages, SenderPictureLookups)
{
    const int byNumber = ContactWithPicture(u"Ann"_s, u"+491711234567"_s, 40, 40);
    const int byName = ContactWithPicture(u"Bob Builder"_s, u"+44 20 7946 0000"_s, 40, 40);
    tv::contactList().Add(u"No Picture"_s, u"+15550001111"_s, QString(), QString(), tv::Mobile, true, false);
    const QString mail = program.path() + u"/image/MAIL.PNG"_s;
    struct Case {
        QString name, number, expected;
    };
    // A number match beats a differing name, and a name match ignores case. An empty name does no
    // lookup even when its number belongs to a contact with a picture. A contact without a picture
    // and an unknown sender both fall back to MAIL.PNG.
    const Case cases[] = {
        {u"Someone"_s, u"01711234567"_s, tv::ContactPicturePath(byNumber)}, // number wins over name
        {u"bob builder"_s, u"+10000000"_s, tv::ContactPicturePath(byName)}, // name, ignoring case
        {QString(), u"01711234567"_s, mail},                                // no name: no lookup
        {u"No Picture"_s, u"+15550001111"_s, mail},                         // contact without picture
        {u"Stranger"_s, u"+19990000000"_s, mail},
    };
    for (const Case& c : cases) {
        QString page = u"[$BORDER$]"_s;
        EXPECT_EQ(tv::SenderPicture(c.name, c.number, page), c.expected) << c.name.toStdString();
        // A border style is written exactly when a contact picture is found. The MAIL.PNG fallback
        // turns "[$BORDER$]" into "[]".
        EXPECT_EQ(page == u"[]"_s, c.expected == mail) << c.name.toStdString();
    }
    // An empty page is left empty.
    QString empty;
    // With no $BORDER$ to replace, the empty page must stay empty even though a picture is found.
    tv::SenderPicture(u"Ann"_s, u"01711234567"_s, empty);
    EXPECT_TRUE(empty.isEmpty());
}

TEST_F(Pages, UnreadablePictureHasZeroSize)
{
    // A picture file exists for the contact, so it is chosen, but it cannot be decoded. Its size
    // is then treated as 0x0, as FitPictureSize gives for 0x0, and the border style carries zero
    // width and height.
    const int id =
        tv::contactList().Add(u"Ann"_s, u"+491711234567"_s, QString(), QString(), tv::Mobile, true, false);
    QDir().mkpath(tv::ContactPicturesFolder());
    tv::test::writeFile(tv::ContactPicturesFolder() + u'/' + QString::number(id) + u".jpg"_s,
                        "not a picture");
    QString page = u"$BORDER$"_s;
    tv::SenderPicture(u"Ann"_s, u"+491711234567"_s, page);
    EXPECT_TRUE(page.contains(u"width: 0px; height: 0px"_s)) << page.toStdString();
}

TEST_F(Pages, RenderPreviewWritesTheFileAnew)
{
    // The first page is longer and holds a character beyond the BMP and a theme path with a space.
    // The second, shorter page is rendered with an empty theme. It must replace the file whole:
    // the expected bytes are exactly the FF FE mark followed by the short page in UTF-16LE, so no
    // tail of the first page may remain.
    WriteTemplate(u"preview"_s, u"<p>a long first page \U0001F600 $THEME$</p>"_s);
    ASSERT_TRUE(tv::RenderPreview(u"/themes/long name.jpg"_s));
    WriteTemplate(u"preview"_s, u"<p>short</p>"_s);
    ASSERT_TRUE(tv::RenderPreview(QString()));
    EXPECT_EQ(tv::PreviewPagePath(), data.path() + u"/preview.html"_s);
    const QByteArray bytes = tv::test::readFile(tv::PreviewPagePath());
    EXPECT_EQ(bytes, QByteArray("\xFF\xFE", 2) + Utf16Le(u"<p>short</p>"_s));
}

TEST_F(Pages, PagesThatCannotBeWrittenReportFailure)
{
    WriteTemplate(u"body2"_s, u"<p>$BODYTEXT$</p>"_s);
    WriteTemplate(u"preview"_s, u"<p>$BODYTEXT$</p>"_s);
    // The data folder now points two levels into folders that do not exist. RenderPreview must
    // report failure rather than create them, and no preview file may appear.
    tv::DataPaths p = tv::paths();
    p.dataFolder = data.path() + u"/missing/folder"_s;
    tv::setPaths(p);
    EXPECT_FALSE(tv::RenderPreview(QString()));
    EXPECT_FALSE(QFile::exists(tv::PreviewPagePath()));
}

TEST_F(Pages, PreviewShowsTheChosenPictureWithoutSmileys)
{
    // The preview fills $THEME$ with the chosen picture's URL, and $FROM$, $BODYTEXT$ and
    // $LABELMSG$ with fixed sample texts. It leaves $IMAGE$ as written and does not turn ":)" into
    // a picture.
    WriteTemplate(u"preview"_s,
                  u"<body background='$THEME$'>$FROM$ :) $BODYTEXT$ $LABELMSG$ $IMAGE$</body>"_s);
    const QString theme = program.path() + u"/image/Themes/Ice.jpg"_s;
    ASSERT_TRUE(tv::RenderPreview(theme));
    EXPECT_EQ(tv::PreviewPagePath(), data.path() + u"/preview.html"_s);
    const QByteArray bytes = tv::test::readFile(tv::PreviewPagePath());
    ASSERT_TRUE(bytes.startsWith("\xFF\xFE"));
    EXPECT_EQ(FromUtf16Le(bytes.mid(2)),
              u"<body background='"_s + tv::PageUrl(theme) +
                  u"'>Admin Message :) Test Message Message Text $IMAGE$</body>"_s);
}

TEST_F(Pages, MailTemplate)
{
    // In mail output the name and body are HTML-escaped, the newline becomes <BR> and ":)" stays
    // text. $NAME$ and $FROM$ are the name and number arguments, so "A&B" shows as "A&amp;B" and
    // "+4917" as it is.
    WriteTemplate(u"rule"_s, u"$LABELFROM$ $NAME$ <$FROM$>: $BODYTEXT$ :)"_s);
    QString page = u"unchanged"_s;
    ASSERT_TRUE(tv::FillMailTemplate(u"rule"_s, u"<b>hi</b>\nthere"_s, u"+4917"_s, u"A&B"_s, &page));
    EXPECT_EQ(page, u"From A&amp;B <+4917>: &lt;b&gt;hi&lt;/b&gt;<BR>there :)"_s);

    // Reset to a known value so the failing call below can be seen to leave its output untouched.
    page = u"unchanged"_s;
    EXPECT_FALSE(tv::FillMailTemplate(u"no such rule"_s, u"x"_s, u"y"_s, u"z"_s, &page));
    EXPECT_EQ(page, u"unchanged"_s);
}

TEST_F(Pages, PathsWithQuotesAndHashesStayInsideTheirAttribute)
{
    tv::DataPaths p = tv::paths();
    // An apostrophe, a space and a hash in the program folder must reach the page percent-encoded
    // as %27, %20 and %23. A raw quote would end the single-quoted src early, and a raw hash would
    // start a URL fragment. Both the sender picture and the smiley URLs are checked.
    p.programFolder = program.path() + u"/it's #1/"_s;
    tv::setPaths(p);
    QDir().mkpath(p.programFolder + u"html"_s);
    tv::test::writeFile(p.programFolder + u"html/body2.html"_s, Utf16Le(u"<img src='$IMAGE$'> $BODYTEXT$"_s));
    const QString page = tv::MessagePage(u":)"_s, u"Ann"_s, QString(), QString());
    EXPECT_FALSE(page.contains(u"it's"_s)) << page.toStdString();
    EXPECT_TRUE(page.contains(u"it%27s%20%231/image/MAIL.PNG"_s)) << page.toStdString();
    EXPECT_TRUE(page.contains(u"it%27s%20%231/smiley/smile.png"_s)) << page.toStdString();
}

// The templates and pictures that ship with the program, from the built program folder.
class ShippedResources : public ::testing::Test {
protected:
    void SetUp() override
    {
        tv::DataPaths p;
        p.dataFolder = data.path();
        // The resource folder comes from the environment, so these tests depend on the build or
        // runner setting it. The slash is added because program folders are kept with a trailing
        // one.
        p.programFolder = qEnvironmentVariable("TELLVANE_RESOURCE_DIR") + u'/';
        tv::setPaths(p);
        tv::contactList().Clear();
        tv::settingsRecord().ActiveTheme = p.programFolder + u"image/Themes/BluePattern.jpg"_s;
    }
    void TearDown() override
    {
        tv::settingsRecord().ActiveTheme.clear();
        tv::setPaths({});
    }
    TempFolder data;
};

TEST_F(ShippedResources, TemplatesFillEveryPlaceholder)
{
    // Matches any placeholder left unfilled, such as $THEME$, as long as its name is capital
    // letters.
    const QRegularExpression placeholder(u"\\$[A-Z]+\\$"_s);
    for (const QString& name : {u"body2"_s, u"preview"_s, u"rule"_s}) {
        const QByteArray bytes =
            tv::test::readFile(tv::paths().programFolder + u"html/"_s + name + u".html"_s);
        ASSERT_FALSE(bytes.isEmpty()) << name.toStdString();
        // The second byte is zero for UTF-16LE text without a mark that starts with a character
        // below U+0100, such as "<". A file with a mark or in UTF-8 fails here.
        EXPECT_EQ(bytes[1], '\0') << name.toStdString() << " is not UTF-16LE";
        EXPECT_TRUE(tv::LoadTemplate(name).loaded) << name.toStdString();
    }
    const QString page = tv::MessagePage(u"Hello :)"_s, u"Ann"_s, u"+1555"_s, u"today"_s);
    EXPECT_FALSE(page.contains(placeholder)) << page.toStdString();
    EXPECT_TRUE(ShownText(page).contains(u"Hello"_s));
    EXPECT_TRUE(page.contains(tv::PageUrl(tv::paths().programFolder + u"smiley/smile.png"_s)));
    EXPECT_FALSE(tv::PreviewPage(tv::settingsRecord().ActiveTheme).contains(placeholder));
    QString mail;
    ASSERT_TRUE(tv::FillMailTemplate(u"rule"_s, u"x"_s, u"+1555"_s, u"Ann"_s, &mail));
    EXPECT_FALSE(mail.contains(placeholder)) << mail.toStdString();
}

TEST_F(ShippedResources, EveryPictureOfAPageLoadsInRichText)
{
    // Every table code, separated by spaces, goes into one message body, so the page should hold
    // one picture per code plus the sender picture and the theme background.
    QString codes;
    for (const tv::Smiley& s : tv::SmileyTable())
        codes += s.code + u' ';
    const QString page = tv::MessagePage(codes, u"Ann"_s, u"+1555"_s, u"today"_s);
    QTextDocument doc;
    doc.setHtml(page);
    // Captures the value of each single-quoted src or background attribute. Each one must be a
    // local file URL that the same rich-text document loads as a non-null image.
    const QRegularExpression source(u"(?:src|background)='([^']*)'"_s);
    int pictures = 0;
    for (auto match = source.globalMatch(page); match.hasNext(); ++pictures) {
        const QUrl url(match.next().captured(1));
        EXPECT_TRUE(url.isLocalFile()) << url.toString().toStdString();
        EXPECT_FALSE(doc.resource(QTextDocument::ImageResource, url).value<QImage>().isNull())
            << url.toString().toStdString();
    }
    // This count holds only if each code yields exactly one picture and no code is swallowed by an
    // earlier one in the table.
    EXPECT_EQ(pictures, tv::SmileyTable().size() + 2); // the smileys, the sender and the theme
}

TEST_F(ShippedResources, PicturesExistAndLoad)
{
    QStringList files{u"image/MAIL.PNG"_s, u"image/Themes/BluePattern.jpg"_s, u"image/Themes/Marble.jpg"_s,
                      u"image/Themes/Ice.jpg"_s};
    // Table and picker pictures are checked together because the picker offers codes the table
    // lacks. The picker's pictures must also be 20x20.
    for (const tv::Smiley& s : tv::SmileyTable() + tv::PickerSmileys())
        files << s.file;
    for (const QString& file : files) {
        const QImage image(tv::paths().programFolder + file);
        EXPECT_FALSE(image.isNull()) << file.toStdString();
    }
    for (const tv::Smiley& s : tv::PickerSmileys())
        EXPECT_EQ(QImage(tv::SmileyPicturePath(s)).size(), QSize(20, 20)) << s.code.toStdString();
}

TEST_F(ShippedResources, ThemesOfferedAndTiedToLooks)
{
    // The three shipped themes are offered in this order. Look 3217 shares look 3216's theme, and
    // look 3212 has none. Each look that has a theme must point at a file that exists in the
    // resource folder.
    EXPECT_EQ(tv::ThemeNames(), (QStringList{u"BluePattern"_s, u"Ice"_s, u"Marble"_s}));
    EXPECT_EQ(tv::ThemeForLook(3215), tv::paths().programFolder + u"image/Themes/BluePattern.jpg"_s);
    EXPECT_EQ(tv::ThemeForLook(3217), tv::ThemeForLook(3216));
    EXPECT_EQ(tv::ThemeForLook(3218), tv::ThemePicturePath(u"Ice"_s));
    EXPECT_TRUE(tv::ThemeForLook(3212).isEmpty());
    for (int look : {3215, 3216, 3218})
        EXPECT_TRUE(QFile::exists(tv::ThemeForLook(look))) << look;
}

} // namespace
