#pragma once
// How the export and import jobs tell their dialog what happens. The job runs on the connection
// thread, the dialog on the user-interface thread; a dialog may close (Cancel) while its job still
// runs, so the job never holds the dialog: it hands each notification to the channel, which runs it
// on the application's thread and gives it to whichever dialog is attached at that moment (none:
// dropped). Attach and Detach run on the application's thread too, so a notification never meets a
// half-closed dialog.
//
//   UM_JOB_PROGRESS   wParam: a folder identifier (sent), -1 finished or -2 failed (posted)
//                     lParam: the count for that folder, or the total at the end
//   UM_IMPORT_FOLDER  wParam: unused; text: the folder identifier as read; text2: its name (sent)
//   UM_IMPORT_BUSY    wParam: 1 show, 0 hide the import's busy bar (posted)

#include "core/Notices.h"

namespace tv {

inline constexpr int UM_JOB_PROGRESS = WM_USER + 2;
inline constexpr int UM_IMPORT_FOLDER = WM_USER + 11;
inline constexpr int UM_IMPORT_BUSY = WM_USER + 12;
inline constexpr int kJobFinished = -1;
inline constexpr int kJobFailed = -2;

class JobChannel {
public:
    void Attach(NoticeHandler* dialog) { m_dialog = dialog; }
    void Detach(NoticeHandler* dialog)
    {
        if (m_dialog == dialog) m_dialog = nullptr;
    }

    // Send waits until the dialog has handled the notice; Post does not.
    void Send(Notice notice);
    void Post(Notice notice);
    void Send(int message, std::intptr_t wParam, std::intptr_t lParam);
    void Post(int message, std::intptr_t wParam, std::intptr_t lParam);

private:
    void deliver(Notice& notice);

    NoticeHandler* m_dialog = nullptr; // touched only on the application's thread
};

// The one channel of the export and import dialogs.
JobChannel& jobChannel();

} // namespace tv
