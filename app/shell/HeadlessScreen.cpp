/*
 * Turns what a screen would show into lines for the program log and standard output, for a run
 * without a window. Status panes are remembered so a repeated text is not logged again. Busy and
 * sync-image changes are dropped.
 */
#include "app/shell/HeadlessScreen.h"

#include "core/LogWriter.h"
#include "app/shell/EngineParts.h"
#include "device/Pairings.h"

#include <cstdio>

using namespace Qt::StringLiterals;

namespace tv {

void HeadlessScreen::say(const QString& line)
{
    Log().Write(line);
    // Flushed at once so that a terminal or a service log sees each line as it happens.
    std::fprintf(stdout, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}

void HeadlessScreen::SetStatusText(int pane, const QString& text)
{
    // Index 0 of the six entries is unused; only panes 1 and 5 are logged.
    if (pane < 1 || pane > 5 || m_statusText[pane] == text)
        return;
    m_statusText[pane] = text;
    if (pane == 1 || pane == 5)
        Log().Write(u"Status %1: %2"_s.arg(pane).arg(text));
}

void HeadlessScreen::SetBusy(bool) {}

void HeadlessScreen::ShowBalloon(const QString& text) { say(u"Notice: "_s + text); }

void HeadlessScreen::AskPairing(const QString& id)
{
    // An id that no longer waits prints nothing; a phone without a name is shown by its id.
    for (const WaitingPhone& phone : pairings().Waiting()) {
        if (phone.id != id) continue;
        say(u"Pairing: "_s + (phone.name.isEmpty() ? id : phone.name) +
            (phone.encrypted ? u" waits to be paired, verification code "_s + phone.code
                             : u" cannot encrypt the connection and waits to be allowed"_s) +
            u"; answer with: tellvanectl pairing accept "_s + id + u" (or refuse)"_s);
    }
}

void HeadlessScreen::SetSyncImage(int) {}

void HeadlessScreen::BringToFront() { say(u"Wake: another start of the program asked for the window"_s); }

void HeadlessScreen::RunJumpCommand(const QString& command)
{
    // "/New" means a new message; any other command text is shown as a recipient.
    say(u"Jump command: "_s + (command == u"/New"_s ? u"new message"_s : u"send to \""_s + command + u'"'));
}

void HeadlessScreen::ShowMessage(const QString& text) { say(u"Message: "_s + text); }

void HeadlessScreen::ConnectedChanged(bool connected)
{
    say(connected ? u"Phone connected"_s : u"Phone disconnected"_s);
}

void HeadlessScreen::ShowIncomingPopup(const QString& sender, const QString& text)
{
    say(u"Incoming from %1: %2"_s.arg(sender, text));
}

void HeadlessScreen::StartUsb()
{
    if (engineParts().usbCheck) engineParts().usbCheck();
}

} // namespace tv
