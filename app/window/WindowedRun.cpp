#include "app/window/WindowedRun.h"

#include "core/CrashReporter.h"
#include "core/Language.h"
#include "core/Settings.h"
#include "app/shell/Application.h"
#include "app/shell/MainController.h"
#include "app/window/LoginDialog.h"
#include "app/window/MainWindow.h"
#include "app/window/SplashWindow.h"
#include "app/window/TrayIcon.h"
#include "rules/AutoReply.h"
#include "rules/RuleEngine.h"
#include "sync/Journal.h"
#include "sync/Sync.h"
#include "ui/conversation/ConversationView.h"
#include "ui/mainview/ViewSeams.h"
#include "ui/Translate.h"
#include "ui/rules/FullScreen.h"

#include <QApplication>
#include <QGuiApplication>
#include <QThread>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace tv {

int RunWindowed(Application& shell)
{
    QApplication::setQuitOnLastWindowClosed(false); // closing the window only hides it
    InstallToolkitTexts(language().Choice());
    for (const QString& problem : shell.StartProblems())
        QMessageBox::warning(nullptr, u"Tellvane"_s, problem);
    const QString crash = CrashReporter::TakePendingNotice();
    if (!crash.isEmpty()) QMessageBox::critical(nullptr, u"Tellvane"_s, crash);

    SettingsRecord& settings = settingsRecord();
    if (settings.HasPassword()) {
        LoginDialog login(settings);
        if (login.exec() != QDialog::Accepted) return 0;
    }

    // The views' local changes reach the phone through the synchronisation journal.
    JournalSeam& journalCalls = journalSeam();
    journalCalls.RecordMove = [](const QString& entryId, int from, int to, int kind) {
        RecordMove(entryId, from, to, kind);
    };
    journalCalls.RecordReadState = [](const QString& entryId, int folderId, int read) {
        RecordReadState(entryId, folderId, read != 0);
    };
    journalCalls.AddSeen = [](const QString& entryId, int, int) { synchroniser().NoteReadMark(entryId); };

    // Ctrl held down as a synchronisation starts: the phone's copy is read again from scratch. The
    // keyboard belongs to this thread; the synchronisation asks from the connection thread.
    syncHooks().ctrlHeld = [] {
        const auto held = [] {
            return bool(QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier);
        };
        QCoreApplication* app = QCoreApplication::instance();
        if (!app || QThread::currentThread() == app->thread()) return held();
        bool result = false;
        QMetaObject::invokeMethod(app, [&] { result = held(); }, Qt::BlockingQueuedConnection);
        return result;
    };

    InstallConversationView();
    MainWindow window;
    MainController controller(window);
    autoReply().onChanged = [&window](bool) {
        window.UpdateCommands();
        window.Tray().RefreshState();
    };
    // The window belongs to the main thread; a synchronisation's rules run on the connection thread.
    ruleActions().showFullScreen = [](const QString& sender, const QString& text, int seconds) {
        QMetaObject::invokeMethod(qApp, [sender, text, seconds] { ShowFullScreen(sender, text, seconds); });
    };
    if (!shell.Options().minimized)
        ShowSplashDuringStart();
    // --minimized (the automatic start at log-in) keeps the window in the tray; without a tray
    // it is minimised instead, so that it can still be reached.
    const int mode = !shell.Options().minimized                  ? settings.StartupMode
                     : trayAreaPresent()()                        ? 0
                                                                : 7;
    QTimer::singleShot(StartWaitLeftMs(), &window, [&window, mode] { window.ShowWithCommand(mode); });
    const int result = shell.Run(window, controller);
    autoReply().onChanged = {};
    ResetRuleActions();
    return result;
}

} // namespace tv
