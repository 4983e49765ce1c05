/*
 * Provides NoticeRecorder, which keeps every notice it is handed, and DialogTest. DialogTest's
 * SetUp points the process-wide paths, settings record, notice handler and dialog services at
 * per-test state, and its TearDown detaches them again. Each stub service reads from or appends to
 * a public member of the fixture. A test therefore sets the answer fields before it acts and
 * inspects the recording lists afterwards. SetUp must run before any dialog is built, because the
 * paths, record and services are shared by the whole process.
 */
#pragma once
// A fresh installation for each dialog test: its own data and program folders, a fresh settings
// record over an empty profile, notices recorded instead of delivered to a window, and the dialog
// services replaced by recorders so that no modal box or file dialog ever blocks a test.

#include "core/Notices.h"
#include "core/Settings.h"
#include "platform/DataPaths.h"
#include "platform/Profile.h"
#include "tests/support/TestSupport.h"
#include "ui/dialogs/DialogServices.h"

#include <QDir>
#include <QObject>
#include <gtest/gtest.h>
#include <vector>

namespace tv::test {

// It returns 0 for each notice and never passes it on, so tests read what was sent from
// `received`, in arrival order.
class NoticeRecorder : public NoticeHandler {
public:
    std::intptr_t HandleNotice(Notice& notice) override
    {
        received.push_back(notice);
        return 0;
    }
    // Counts notices that match both message and wParam; each comparison adds as 0 or 1.
    int Count(int message, std::intptr_t wParam) const
    {
        int n = 0;
        for (const Notice& notice : received)
            n += notice.message == message && notice.wParam == wParam;
        return n;
    }
    int Count(int message) const
    {
        int n = 0;
        for (const Notice& notice : received)
            n += notice.message == message;
        return n;
    }
    std::vector<Notice> received;
};

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The data folder gets its logs subfolder up front. The program folder path ends in a
        // slash, and callers that append names to it rely on that.
        DataPaths p;
        p.dataFolder = dir.path() + QStringLiteral("/data");
        p.programFolder = dir.path() + QStringLiteral("/program/");
        p.dataFolderGiven = true;
        QDir().mkpath(p.dataFolder + QStringLiteral("/logs"));
        QDir().mkpath(p.programFolder);
        setPaths(p);
        // The paths are set first, so Load reads the empty profile of this test's own folder, and
        // the replaced record carries nothing over from an earlier test.
        settingsRecord() = SettingsRecord();
        settingsRecord().Reset();
        settingsRecord().Load();
        // The recorder is registered before any dialog exists, so no notice reaches a real window.
        notices().SetHandler(&recorder, &owner);

        // Starts from reset services, then replaces each one the dialogs use with a lambda over
        // this fixture's fields.
        ResetDialogServices();
        DialogServices& s = dialogServices();
        s.showMessage = [this](QWidget*, DialogServices::Icon icon, const QString& text) {
            messages.push_back({icon, text});
        };
        s.askYesNo = [this](QWidget*, const QString& text) {
            questions << text;
            return answerYes;
        };
        s.askText = [this](QWidget*, const QString&, const QString& label, const QString&) {
            textQuestions << label;
            return answerText;
        };
        s.pickSoundFile = [this](QWidget*, const QString& folder) {
            soundFolders << folder;
            return pickedSound;
        };
        s.pickFont = [this](QWidget*, const QFont&) { return pickedFont; };
        s.open = [this](const QString& target) {
            opened << target;
            return true;
        };
        // Both Bluetooth port services return bluetoothPort, so a single value decides what
        // starting the server yields and which port is reported afterwards.
        s.startBluetoothServer = [this] { return bluetoothPort; };
        s.bluetoothActive = [this] { return bluetoothActive; };
        s.bluetoothPort = [this] { return bluetoothPort; };
        s.bluetoothPeer = [this] { return bluetoothPeer; };
        s.chooseUsb = [this](QWidget*) { ++usbChosen; };
        s.phoneAppVersion = [this] { return appVersion; };
        s.systemLanguageId = [this] { return systemLanguage; };
        s.hostAddress = [this] { return hostAddress; };
    }
    // The lambdas capture this, so they must be dropped before the fixture goes; the handler is
    // cleared for the same reason.
    void TearDown() override
    {
        notices().ClearHandler();
        ResetDialogServices();
    }

    SettingsRecord& record() { return settingsRecord(); }
    QVariant Stored(const QString& key) const { return openProfile()->value(key); }
    QStringList MessageTexts() const
    {
        QStringList texts;
        for (const auto& m : messages)
            texts << m.second;
        return texts;
    }

    TempFolder dir;
    QObject owner;
    NoticeRecorder recorder;
    std::vector<std::pair<DialogServices::Icon, QString>> messages;
    QStringList questions;
    bool answerYes = false;
    QStringList textQuestions;
    // These optionals are empty by default, and the stubs return them unchanged.
    std::optional<QString> answerText;
    QStringList soundFolders;
    QString pickedSound;
    std::optional<QFont> pickedFont;
    QStringList opened;
    // -1 makes the Bluetooth server look failed unless a test sets a port.
    int bluetoothPort = -1;
    bool bluetoothActive = false;
    QString bluetoothPeer;
    int usbChosen = 0;
    QString appVersion;
    int systemLanguage = 1033;
    // This is the default the hostAddress stub returns.
    QString hostAddress = QStringLiteral("192.168.1.20");
};

} // namespace tv::test
