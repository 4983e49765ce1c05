/*
 * Covers the search side of the send window's recipient field. FilterContacts is checked for
 * matching, ordering and its pop-up limit, and so are the group rows added to a result and the
 * pop-up width per screen density. Other tests check the boxes the field builds from typed, picked
 * and pasted input, the paste separator guess and the spelling helpers. Tests that need contacts
 * use a fixture that adds them through the shared send fixture and compares only each result row's
 * key. Widget tests show the field and drive it with QTest key clicks.
 */
#include "contacts/Recipients.h"
#include "core/Language.h"
#include "tests/send/SendFixture.h"
#include "ui/send/ContactFilter.h"
#include "ui/send/PasteNumbers.h"
#include "ui/send/SearchContacts.h"
#include "ui/send/Spelling.h"

#include <QKeyEvent>
#include <QTest>

using namespace tv;
using namespace Qt::StringLiterals;

namespace {

class ContactSearch : public test::SendFixture {
protected:
    // Keeps only each row's key, in result order, so a case states both which words matched and
    // how the rows are sorted.
    QStringList keys(const QString& text, bool inString = false, int limit = 0)
    {
        QStringList out;
        for (const SearchRow& r : FilterContacts(contactList(), text, inString, limit).rows)
            out << r.key;
        return out;
    }
};

} // namespace

TEST_F(ContactSearch, FirstOrSecondWordOrNumberPrefixInKeyOrder)
{
    contact(u"Anna Berg"_s, u"0151111"_s);
    contact(u"Bob Anders"_s, u"0152222"_s);
    contact(u"(Tom) Smith"_s, u"0170333"_s);
    contact(u"andreas"_s, u"0160444"_s);
    contact(u"Xaver Yoda Annabel"_s, u"0180555"_s);
    contact(u" Tomas"_s, u"0190666"_s);
    // Without inString, the text must start the first or second word or the number, ignoring case,
    // and the key is the matching word. With inString it may occur anywhere, and the key is the
    // whole name in upper case.
    const struct {
        QString text;
        bool inString;
        QStringList keys;
    } cases[] = {
        {u"an"_s, false, {u"Anders"_s, u"andreas"_s, u"Anna"_s}}, // the third word does not count
        {u"tom"_s, false, {u"Tom)"_s, u"Tomas"_s}}, // "(" and a leading blank are no part of a word
        {u"smi"_s, false, {u"Smith"_s}},
        {u"015"_s, false, {u"0151111"_s, u"0152222"_s}},
        {u"an"_s, true, {u"ANDREAS"_s, u"ANNA BERG"_s, u"BOB ANDERS"_s, u"XAVER YODA ANNABEL"_s}},
        {u"tomas"_s, false, {u"Tomas"_s}}, // a leading blank is no word break, and is dropped
        {u"TH"_s, true, {u"(TOM) SMITH"_s}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keys(c.text, c.inString), c.keys) << c.text.toStdString();
    // An empty text filters nothing out: all six contacts come back.
    EXPECT_EQ(keys(QString()).size(), 6) << "an empty text lists every contact";
}

TEST_F(ContactSearch, PopupStopsAtTheLimitAndAddsGroups)
{
    // Names run from "Max 000" to "Max 149" with numbers 01510000 to 01510149. Only the first two
    // get the category Maxis.
    for (int i = 0; i < 150; ++i)
        contact(u"Max "_s + QString::number(i).rightJustified(3, u'0'), u"0151"_s + QString::number(i).rightJustified(4, u'0'), i < 2 ? u"Maxis"_s : QString());
    SearchResult r = FilterContacts(contactList(), u"max"_s, false, CSearchContacs::kMaxPopupRows);
    // 150 contacts match "max", but the result stops at 100 rows and is flagged as limited.
    EXPECT_EQ(r.rows.size(), 100);
    EXPECT_TRUE(r.limited);
    // The upper-case text matches the Maxis group, which is appended as row 101 and lists its two
    // members.
    AddGroupRows(r, CategoryGroups(), u"MAX"_s);
    ASSERT_EQ(r.rows.size(), 101);
    EXPECT_TRUE(r.rows.last().group);
    EXPECT_EQ(r.rows.last().memberNames, (QStringList{u"Max 000"_s, u"Max 001"_s}));
    // "max 00" matches only Max 000 to Max 009, ten rows, so the limit of 100 is not reached.
    EXPECT_FALSE(FilterContacts(contactList(), u"max 00"_s, true, 100).limited);
}

TEST(ContactSearchPopup, WidthFollowsTheScreenDensity)
{
    // The width steps up just past 96 and just past 120 dpi: 96 gives 320, 97 to 120 give 420, and
    // 121 and above give 520.
    const std::pair<qreal, int> cases[] = {{96, 320}, {97, 420}, {120, 420}, {121, 520}, {144, 520}};
    for (const auto& [dpi, width] : cases)
        EXPECT_EQ(CSearchContactsList::WidthForDpi(dpi), width) << dpi;
}

TEST_F(ContactSearch, BoxesNameKnownNumbersRefuseDuplicatesAndGoWithBackspace)
{
    const int anna = contact(u"Anna Berg"_s, u"+49151111111"_s);
    contact(u"Berg, Otto"_s, u"0170222222"_s);
    contact(u"Nobody"_s, QString());
    CSearchContacs field;
    field.resize(400, 30);
    field.show();
    QLineEdit* edit = field.Edit();
    // A typed whole number and a comma become a box named after the contact.
    QTest::keyClicks(edit, u"0151111111,"_s);
    ASSERT_EQ(field.Count(), 1);
    EXPECT_EQ(field.Boxes()[0]->Shown(), u"Anna Berg"_s);
    EXPECT_EQ(field.Boxes()[0]->ContactId(), anna);
    EXPECT_TRUE(edit->text().isEmpty());
    // The same number again is refused; an unknown one shows itself.
    EXPECT_FALSE(field.AddRecipient(u"+49 151111111"_s.remove(u' '), -1, false));
    // The blanks around 0999 are dropped and Return closes the box. An unknown number shows
    // itself.
    QTest::keyClicks(edit, u"  0999 "_s);
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_EQ(field.Count(), 2);
    EXPECT_EQ(field.Boxes()[1]->Shown(), u"0999"_s);
    // A contact without a number adds nothing.
    Contact nobody;
    contactList().FindRecordByName(u"Nobody"_s, {}, &nobody);
    EXPECT_FALSE(field.AddRecipient({}, nobody.id, false));
    // A picked contact whose name holds a comma is written quoted.
    Contact otto;
    contactList().FindRecordByName(u"Berg, Otto"_s, {}, &otto);
    EXPECT_TRUE(field.AddRecipient({}, otto.id, false));
    // Each box is written as number<name>. The unknown number is its own name, and the name with a
    // comma is quoted so that ParseRecipients reads it back whole.
    EXPECT_EQ(field.GetRecipientText(), u"0151111111<Anna Berg>,0999<0999>,\"0170222222<Berg, Otto>\""_s);
    const RecipientList parsed = ParseRecipients(field.GetRecipientText(), {});
    ASSERT_TRUE(parsed.Ok());
    EXPECT_EQ(parsed.recipients[2].name, u"Berg, Otto"_s);

    // With the edit empty, each Backspace removes the last box: three boxes become 2, then 1, then
    // 0, and the fourth press finds nothing to remove.
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(field.Count(), 2);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(field.Count(), 0) << "Backspace with no boxes does nothing";
}

TEST_F(ContactSearch, TypingListsMatchesAndEnterPicksTheSelectedRow)
{
    contact(u"Anna Berg"_s, u"0151111"_s);
    contact(u"Bob Anders"_s, u"0152222"_s);
    contact(u"Carl"_s, u"0153333"_s);
    CSearchContacs field;
    field.resize(400, 30);
    field.show();
    QTest::keyClicks(field.Edit(), u"an"_s);
    ASSERT_TRUE(field.Popup()->isVisible());
    // "an" matches Anders and Anna. Row 0 is selected first, and rows sort by key, so Anders comes
    // first.
    ASSERT_EQ(field.Popup()->Rows().size(), 2);
    EXPECT_EQ(field.Popup()->CurrentRow(), 0);
    QTest::keyClick(field.Edit(), Qt::Key_Down);
    QTest::keyClick(field.Edit(), Qt::Key_Return);
    EXPECT_FALSE(field.Popup()->isVisible());
    ASSERT_EQ(field.Count(), 1);
    EXPECT_EQ(field.Boxes()[0]->Shown(), u"Anna Berg"_s) << "Anders sorts before Anna; Down chose Anna";
    QTest::keyClicks(field.Edit(), u"zz"_s);
    // Once no contact matches, the pop-up closes instead of showing an empty list.
    EXPECT_FALSE(field.Popup()->isVisible()) << "no match, no pop-up";
}

TEST_F(ContactSearch, GroupBoxExpandsToItsMembersOnce)
{
    contact(u"Anna"_s, u"0151111111"_s, u"Team"_s);
    contact(u"Ben"_s, u"0152222222"_s, u"Team, Golf"_s);
    contact(u"Ghost"_s, u"0153333333"_s, u"Golf"_s);
    CSearchContacs field;
    field.resize(400, 30);
    // Ben is added by number before the Team and Golf boxes, both of which include him.
    EXPECT_TRUE(field.AddRecipient(u"0152222222"_s, -1, false));
    EXPECT_TRUE(field.AddRecipient(u"Team"_s, -1, true));
    EXPECT_TRUE(field.AddRecipient(u"Golf"_s, -1, true));
    Contact ghost;
    contactList().FindRecordByName(u"Ghost"_s, {}, &ghost);
    contactList().Remove(ghost.id); // gone from the list, still in the group worked out earlier
    // The text lists Ben once. Anna comes from Team. Ghost, removed after the Golf box was added,
    // is left out.
    EXPECT_EQ(field.GetRecipientText(), u"0152222222<Ben>,0151111111<Anna>"_s);
}

TEST(PasteNumbers, SeparatorGuessAndSplit)
{
    const struct {
        QString text;
        PasteSeparator separator;
        QString other;
    } cases[] = {
        {u"1\t2\n3"_s, PasteSeparator::Tab, {}},   {u"1\r\n2"_s, PasteSeparator::LineFeed, {}},
        {u"1;2,3"_s, PasteSeparator::Other, u";"_s}, {u"1,2"_s, PasteSeparator::Other, u","_s},
        {u"1 2"_s, PasteSeparator::Other, u" "_s},
    };
    for (const auto& c : cases) {
        const PasteChoice choice = ChoosePasteSeparator(c.text);
        EXPECT_EQ(choice.separator, c.separator) << c.text.toStdString();
        EXPECT_EQ(choice.other, c.other) << c.text.toStdString();
    }
    // Splitting on '\n' drops the '\r' and the empty lines, so only the two numbers remain.
    EXPECT_EQ(SplitPastedNumbers(u"0151\r\n\r\n0152\r\n"_s, u'\n'), (QStringList{u"0151"_s, u"0152"_s}));
    // A null separator splits nothing and yields an empty list.
    EXPECT_EQ(SplitPastedNumbers(u"a;b"_s, QChar()), QStringList{});
}

TEST_F(ContactSearch, PastedLinesBecomeBoxesAsIfTyped)
{
    contact(u"Anna"_s, u"0151111111"_s);
    CSearchContacs field;
    field.resize(400, 30);
    // The pasted text repeats Anna's number.
    CPasteNumbers dialog(u"0151111111\r\n0170999\r\n0151111111\r\n"_s);
    for (const QString& line : dialog.Lines())
        field.TypeAndEnter(line);
    // Each line is typed as if entered, so the repeat is refused and 0170999 shows itself.
    EXPECT_EQ(field.GetRecipientText(), u"0151111111<Anna>,0170999<0170999>"_s);
}

TEST(Spelling, DictionaryChoiceAndSuggestions)
{
    // The second locale is tried before the first, followed by a wildcard for the same language.
    EXPECT_EQ(PreferredDictionaries(u"de_DE"_s, u"de_AT"_s).mid(0, 3),
              (QStringList{u"de_AT"_s, u"de_DE"_s, u"de_*"_s}));
    // With no first locale, en_US and en_* follow the given one.
    EXPECT_EQ(PreferredDictionaries({}, u"fr_FR"_s), (QStringList{u"fr_FR"_s, u"en_US"_s, u"en_*"_s}));
    // "it's" stays one word of length 4 and the lone digit is no word. "tëst" starts at index 7,
    // and the hyphen ends it, leaving "ok" as the third word.
    const QList<WordSpan> words = WordsOf(u"it's 2 tëst-ok"_s);
    ASSERT_EQ(words.size(), 3);
    EXPECT_EQ(words[0].length, 4);
    EXPECT_EQ(words[1].start, 7);
    const auto speller = Speller::Open({u"en_US"_s}, DictionaryFolders());
    // Spell checks need an installed dictionary, so the test is skipped when none opens.
    if (!speller) GTEST_SKIP() << "no English dictionary installed";
    EXPECT_TRUE(speller->Check(u"message"_s));
    EXPECT_FALSE(speller->Check(u"mesage"_s));
    EXPECT_TRUE(speller->Suggest(u"mesage"_s).contains(u"message"_s));
}
