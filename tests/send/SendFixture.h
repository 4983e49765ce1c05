/*
 * Sets each send test up with empty contact and recent-number lists, a contacts file inside the
 * test folder and reset dialog and send-window hooks. The draft question counts up draftQuestions
 * and answers with draftAnswer, which a test sets before closing a window. TearDown empties the
 * list again and rebuilds the category groups, so no group outlives its test.
 */
#pragma once
// The store fixture with a small contact list and the message boxes recorded instead of shown.

#include "contacts/ContactGroups.h"
#include "contacts/ContactStore.h"
#include "tests/mainview/StoreFixture.h"
#include "ui/dialogs/DialogServices.h"
#include "ui/send/SendSms.h"

#include <ostream>

// Lets GoogleTest print QString values, quoted, in failure output.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace tv::test {

class SendFixture : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        contactList().Clear();
        recentNumbers().Clear();
        contactList().SetPath(dir.file(u"contacts.dat"_s));
        ResetDialogServices();
        ResetSendWindowServices();
        dialogServices().showMessage = [this](QWidget*, DialogServices::Icon, const QString& text) {
            messages << text;
        };
        sendWindowServices().askSaveDraft = [this](QWidget*) {
            ++draftQuestions;
            return draftAnswer;
        };
    }
    void TearDown() override
    {
        contactList().Clear();
        BuildCategoryGroups();
        ResetDialogServices();
        ResetSendWindowServices();
        StoreFixture::TearDown();
    }
    // Adds a Mobile contact and rebuilds the category groups at once, so searches and group boxes
    // see its category without a further step.
    int contact(const QString& name, const QString& number, const QString& category = {})
    {
        const int id = contactList().Add(name, number, {}, category, Mobile, true, false);
        BuildCategoryGroups();
        return id;
    }

    QStringList messages;
    int draftQuestions = 0;
    // Defaults to No, so a close that asks stores no draft unless a test says otherwise.
    SendWindowServices::Answer draftAnswer = SendWindowServices::No;
};

} // namespace tv::test
