// The USB start dialog: its label follows the starter's state word, it closes by itself, and a
// bridge that cannot be started is shown in a message box.
#include "ui/dialogs/UsbStartDialog.h"

#include "tests/dialogs/DialogFixture.h"

#include <QFile>
#include <QLabel>
#include <QPointer>

using namespace Qt::StringLiterals;
using namespace tv;
using namespace tv::test;

namespace {

using UsbStartDialogTest = DialogTest;

TEST_F(UsbStartDialogTest, ABridgeWhoseServerNeverAnswersEndsWithAMessageAndCloses)
{
    // A bridge program of our own that starts nothing: no server answers on port 1.
    QDir(paths().programFolder).mkpath(u"usb"_s);
    const QString program = paths().programFolder + u"usb/adb"_s;
    writeFile(program, "#!/bin/sh\nexit 0\n");
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QPointer<UsbStartDialog> dialog = new UsbStartDialog(21654, 1);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->Starter().Stop();
    dialog->Starter().SetServerWait(std::chrono::milliseconds(10));
    dialog->Starter().Start(21654);
    dialog->show();
    EXPECT_EQ(dialog->windowTitle(), u"ADB "_s);
    EXPECT_EQ(dialog->Label()->text(), u"ADB/USB is starting..."_s);
    ASSERT_TRUE(waitFor([&] { return dialog->Starter().State() == UsbStarter::NoServer; }));
    dialog->Tick();
    EXPECT_EQ(dialog->Label()->text(), u"ADB: the bridge does not answer"_s);
    dialog->Tick();
    ASSERT_TRUE(waitFor([&] { return dialog.isNull(); }));
    EXPECT_TRUE(messages.empty());
}

TEST_F(UsbStartDialogTest, AMissingBridgeShowsTheCommandLineAndTheReason)
{
    openProfile()->setValue(u"settings/ADBPath"_s, dir.file(u"no-such-adb"_s));
    QPointer<UsbStartDialog> dialog = new UsbStartDialog(21654, 1);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    ASSERT_TRUE(waitFor([&] { return dialog.isNull(); }));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].first, DialogServices::Icon::Error);
    EXPECT_TRUE(messages[0].second.startsWith(dir.file(u"no-such-adb"_s) +
                                              u" -P 1 forward tcp:21654 tcp:21654\n\n"_s))
        << messages[0].second.toStdString();
}

} // namespace
