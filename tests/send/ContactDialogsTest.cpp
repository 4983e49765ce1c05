/*
 * Drives the contact dialogs against the fixture's contact list: the picker that turns selected
 * rows into recipient entries, the favourites dialog, the group dialog and its groups file, the
 * new-contact dialog and the category chooser. Each test fills the list through the fixture's
 * contact helper or the list's Add. It builds a dialog directly, calls accept or reject itself,
 * and reads back the list, the groups file or a send window. In the group test the dialog's edit
 * and pick callbacks are replaced by lambdas, so no nested dialog opens.
 */
#include "contacts/Recipients.h"
#include "tests/send/SendFixture.h"
#include "ui/contacts/AddContactDialog.h"
#include "ui/contacts/CategoryDialog.h"
#include "ui/contacts/ContactPicker.h"
#include "ui/contacts/FavouritesDialog.h"
#include "ui/contacts/GroupDialog.h"

#include "ui/send/SearchContacts.h"

#include <QComboBox>
#include <QLabel>
#include <QFile>
#include <QLineEdit>
#include <QTreeWidget>

using namespace tv;
using namespace Qt::StringLiterals;

namespace {

// Send fixture whose set-up also clears the current device id in the settings record before each
// dialog test runs.
class ContactDialogs : public test::SendFixture {
protected:
    void SetUp() override
    {
        test::SendFixture::SetUp();
        settingsRecord().CurDeviceID.clear();
    }
    // The file the group dialog writes. The group test checks that it exists and reloads it
    // through ContactGroupStore.
    QString groupsFile() const { return paths().dataFolder + u"/groups.dat"_s; }
};

} // namespace

TEST_F(ContactDialogs, PickerListsANumberOnceMobileFirstAndYieldsEntries)
{
    // Three contacts share 0151 with kinds Home, Mobile and Work. The picker lists that number
    // once, in the Mobile contact's row.
    contactList().Add(u"Home Anna"_s, u"0151"_s, {}, {}, Home, true, false);
    const int mobile = contactList().Add(u"Berg, Anna"_s, u"0151"_s, {}, {}, Mobile, true, false);
    contactList().Add(u"Work Anna"_s, u"0151"_s, {}, {}, Work, true, false);
    contact(u"Ben"_s, u"0170"_s);
    contact(u"No Number"_s, QString());
    // Five contacts give three rows: one for 0151, Ben, and the contact without a number, which is
    // listed but yields no entry.
    const QList<Contact> rows = PickerRows(contactList());
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].id, mobile);
    CContactsDlg picker(contactList());
    picker.List()->selectAll();
    const QList<PickedContact> picked = picker.Picked();
    ASSERT_EQ(picked.size(), 2) << "rows without a number yield nothing";
    QStringList entries;
    for (const PickedContact& p : picked)
        entries << p.entry;
    entries.sort();
    // The name "Berg, Anna" holds a comma, so its entry is wrapped in double quotes. Ben's is not.
    EXPECT_EQ(entries, (QStringList{u"\"0151<Berg, Anna>\""_s, u"0170<Ben>"_s}));
}

TEST_F(ContactDialogs, FavouriteNeedsNameAndNumberAndStarsByName)
{
    // Company and category are set here so that the update below can show they survive.
    const int known = contactList().Add(u"Anna"_s, u"0151"_s, u"ACME"_s, u"Work"_s, Home, true, false);
    CFavoritesDlg empty(contactList(), u"Anna"_s, QString(), -1);
    empty.accept();
    EXPECT_NE(empty.result(), QDialog::Accepted) << "no number: the dialog stays";
    // "anna" in lower case still finds Anna. The dialog sets favourite and the new number on that
    // contact instead of adding a second one.
    CFavoritesDlg update(contactList(), u"anna"_s, u"0170"_s, -1);
    update.accept();
    EXPECT_EQ(update.result(), QDialog::Accepted);
    Contact c;
    ASSERT_TRUE(contactList().FindById(known, &c));
    EXPECT_TRUE(c.favourite);
    EXPECT_EQ(c.number, u"0170"_s);
    EXPECT_EQ(c.company, u"ACME"_s) << "company and category stay";
    // An unknown name adds a new contact, marked favourite and of kind Mobile.
    CFavoritesDlg fresh(contactList(), u"Zoe"_s, u"0999"_s, -1);
    fresh.accept();
    ASSERT_FALSE(contactList().FindByName(u"Zoe"_s, {}, &c).isEmpty());
    EXPECT_TRUE(c.favourite);
    EXPECT_EQ(c.kind, Mobile);
}

TEST_F(ContactDialogs, GroupsReachTheFileOnlyOnOk)
{
    const int anna = contact(u"Anna"_s, u"0151"_s);
    const int ben = contact(u"Ben"_s, u"0170"_s);
    {
        // First round: a group is added through the stubbed edit callback, then the dialog is
        // cancelled.
        CGroupDialog dialog;
        dialog.editGroup = [](QWidget*, QString* name, QString* comment) {
            *name = u"Golf"_s;
            *comment = u"Sundays"_s;
            return true;
        };
        dialog.AddGroup();
        dialog.reject();
    }
    EXPECT_FALSE(QFile::exists(groupsFile())) << "Cancel stores nothing";

    {
        CGroupDialog dialog;
        dialog.editGroup = [](QWidget*, QString* name, QString* comment) {
            *name = u"Golf"_s;
            *comment = u"Sundays"_s;
            return true;
        };
        // The picker returns Anna, Ben and an id 9999 that is not in the contact list. Only the
        // two known ids become members.
        dialog.pickContacts = [&](QWidget*) {
            return QList<PickedContact>{{u"0151<Anna>"_s, anna}, {u"0170<Ben>"_s, ben}, {u"x"_s, 9999}};
        };
        dialog.AddGroup();
        dialog.AddContacts();
        // The second AddContacts brings the same picks. The count of 2 shows that neither known
        // contact is listed twice and that 9999 is dropped.
        dialog.AddContacts(); // already shown: not twice
        EXPECT_EQ(dialog.MemberList()->topLevelItemCount(), 2);
        dialog.accept();
    }
    // Reloading the file shows that OK wrote one group with the members in pick order.
    ContactGroupStore stored;
    stored.SetPath(groupsFile());
    ASSERT_TRUE(stored.Load(u"groups"_s));
    ASSERT_EQ(stored.Groups().size(), 1);
    EXPECT_EQ(stored.Groups()[0].name, u"Golf"_s);
    EXPECT_EQ(stored.Groups()[0].members, (QList<int>{anna, ben}));

    // A member gone from the contact list is not shown, and the next OK forgets it.
    contactList().Remove(anna);
    {
        // A fresh dialog reads the file back: one group, whose member list now shows only Ben.
        CGroupDialog dialog;
        ASSERT_EQ(dialog.GroupList()->topLevelItemCount(), 1);
        EXPECT_EQ(dialog.MemberList()->topLevelItemCount(), 1);
        dialog.accept();
    }
    ContactGroupStore again;
    again.SetPath(groupsFile());
    ASSERT_TRUE(again.Load(u"groups"_s));
    EXPECT_EQ(again.Groups()[0].members, QList<int>{ben});
}

TEST_F(ContactDialogs, NewContactNeedsNameAndNumberAndIsAddedOnlyForANewNumber)
{
    // With a name but no number, accept leaves the dialog open. Once a number is typed it is
    // accepted.
    CAddContactDlg dialog;
    dialog.NameField()->setText(u"Cy"_s);
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted) << "no number: refused";
    dialog.NumberField()->setText(u"0999"_s);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    const int anna = contact(u"Anna"_s, u"+49151111111"_s);
    // The stored +49151111111 matches the typed 0151111111, so the existing id comes back and the
    // list still holds one contact.
    EXPECT_EQ(AddTypedContact(u"Other Anna"_s, {}, u"0151111111"_s, {}), anna) << "the number is known";
    EXPECT_EQ(contactList().Count(), 1);
    const int cy = AddTypedContact(u"Cy"_s, u"ACME"_s, u"0999"_s, u"Golf"_s);
    Contact c;
    ASSERT_TRUE(contactList().FindById(cy, &c));
    // A contact given a company is stored as Work, and its category Golf yields a category group
    // at once.
    EXPECT_EQ(c.kind, Work);
    EXPECT_TRUE(FindCategoryGroup(u"Golf"_s)) << "the category groups follow";
}

TEST_F(ContactDialogs, CategoriesAreOfferedOnceAndTheChosenOneBecomesAGroupBox)
{
    // Categories are "Team, golf" and "Golf". The chooser offers each once, keeping the first
    // spelling seen, so the result is Team and golf.
    contact(u"Anna"_s, u"0151"_s, u"Team, golf"_s);
    contact(u"Ben"_s, u"0170"_s, u"Golf"_s);
    CCategoryDlg dialog(contactList());
    QStringList offered;
    for (int i = 0; i < dialog.Choices()->count(); ++i)
        offered << dialog.Choices()->itemText(i);
    EXPECT_EQ(offered, (QStringList{u"Team"_s, u"golf"_s}));

    // The send window's category question is stubbed. Team holds only Anna, so one entry is added.
    sendWindowServices().chooseCategory = [](QWidget*) { return u"Team"_s; };
    CSendSms w;
    w.AddCategory();
    EXPECT_EQ(w.ToField()->GetRecipientText(), u"0151<Anna>"_s);
    sendWindowServices().chooseCategory = [](QWidget*) { return u"Golf"_s; };
    w.AddCategory();
    // After the Golf box is added the window counts two and shows its count strip.
    EXPECT_EQ(w.RecipientCount(), 2) << "a group box counts its members";
    EXPECT_FALSE(w.CountStrip()->isHidden());
}
