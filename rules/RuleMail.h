#pragma once
// The mail action's request, on a thread of its own per mail (each with its own copies of address
// and body), so that neither the user interface nor the connection thread waits for the web site.
// A failure becomes an "Administrator" message in the Inbox. The message text is never logged.

#include <QString>

namespace tv {

void StartRuleMail(const QString& address, const QString& body);
// Waits for every mail request still running (shutdown, tests).
void WaitForRuleMails();

} // namespace tv
