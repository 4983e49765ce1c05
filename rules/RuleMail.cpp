#include "rules/RuleMail.h"

#include "core/Language.h"
#include "core/LogWriter.h"
#include "rules/Http.h"
#include "rules/RuleEngine.h"

#include <QThreadPool>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

QThreadPool& mailPool()
{
    static QThreadPool pool;
    return pool;
}

} // namespace

void StartRuleMail(const QString& address, const QString& body)
{
    mailPool().start([address, body] {
        // This request's own reason: mails run side by side, and the process-wide last error may
        // already be another mail's.
        QString why;
        if (SendRuleMail(address, body, &why) == 0) {
            Log().Write(u"Rule: mail accepted for "_s + address);
            return;
        }
        ReportRuleError(GetText(158) + u' ' + (why.isEmpty() ? u"The mail service refused the mail."_s : why));
    });
}

void WaitForRuleMails()
{
    mailPool().waitForDone();
}

} // namespace tv
