/*
 * Shows new SMS and missed calls through the desktop notification service. It keeps m_shown, keyed
 * by the id the service returns, as the record of which notifications belong to this program. show
 * builds each request and records the id from the service's later answer; an id of 0 hands the
 * notification to fallback instead. onAction turns a button press into the reply, call or
 * popupAction callbacks, and onClosed forgets closed notifications.
 */
#include "ui/notify/DesktopNotifier.h"

#include "contacts/ContactStore.h"
#include "core/Language.h"
#include "core/LinkState.h"
#include "core/Settings.h"
#include "platform/DesktopNotifications.h"
#include "store/Store.h"
#include "ui/call/CallWindow.h"

#include <QImage>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

constexpr int kPicture = 96;
// onClosed compares the service's close reason with this value; only this reason clears the
// new-message flag, while other closes just forget the entry.
constexpr quint32 kDismissed = 2;

} // namespace

DesktopNotifier::DesktopNotifier(DesktopNotifications& service, QObject* parent)
    : QObject(parent), m_service(service)
{
    connect(&m_service, &DesktopNotifications::actionInvoked, this, &DesktopNotifier::onAction);
    connect(&m_service, &DesktopNotifications::closed, this, &DesktopNotifier::onClosed);
}

bool DesktopNotifier::InUse() const
{
    return currentSettings().UseDesktopNotifications && m_service.Usable();
}

void DesktopNotifier::NewSms(const QString& number, std::int32_t localId)
{
    MessageRecord message;
    // A message no longer in the inbox still notifies, but with -1 as its id and no text, so
    // PruneHandled and the default action skip it.
    const bool found = store().inbox.FindById(localId, &message);
    show(Shown{Kind::Sms, number, found ? localId : -1, 1}, found ? message.Text : QString(),
         found && (message.Flags & flags::Admin), 0);
}

void DesktopNotifier::MissedCall(const QString& number)
{
    // The first recorded call notification for the number is reused: its count goes up and its id
    // is passed as the one to replace, so two calls show one notification with count 2.
    for (auto it = m_shown.begin(); it != m_shown.end(); ++it) {
        if (it->kind == Kind::Call && it->number == number) {
            ++it->count;
            show(*it, QString(), false, it.key());
            return;
        }
    }
    show(Shown{Kind::Call, number, -1, 1}, QString(), false, 0);
}

void DesktopNotifier::show(const Shown& shown, const QString& text, bool administrator, quint32 replaces)
{
    Contact contact;
    const bool known = !shown.number.isEmpty() && contactList().FindByNumber(shown.number, &contact);
    const QString name = known && !contact.name.isEmpty() ? contact.name : shown.number;

    DesktopNotifications::Request request;
    request.replaces = replaces;
    request.suppressSound = currentSettings().PlaySound;
    if (known) {
        QImage picture;
        if (!currentSettings().IgnoreContactImage)
            picture = LoadFittedPicture(ContactPicturePath(contact.id), kPicture);
        if (picture.isNull()) picture = DefaultPicture(name, kPicture);
        // A fixed RGBA layout lets the raw bytes go to the service together with width, height and
        // row stride; only known contacts send a picture.
        picture = picture.convertToFormat(QImage::Format_RGBA8888);
        request.picture = {picture.width(), picture.height(), int(picture.bytesPerLine()),
                           QByteArray(reinterpret_cast<const char*>(picture.constBits()), picture.sizeInBytes())};
    }
    if (shown.kind == Kind::Sms) {
        request.summary = name;
        request.body = text;
        request.category = u"im.received"_s;
    } else {
        // A count of 3 gives the caption followed by " (3)"; the body shows "name – number" only
        // when a contact name differs from the number.
        request.summary = shown.count == 1 ? GetText(427) : u"%1 (%2)"_s.arg(GetText(427)).arg(shown.count);
        request.body = name == shown.number ? name : name + u" \u2013 "_s + shown.number;
    }
    request.actions = {u"default"_s, QString()};
    // An administrator notice of the phone has no one to answer.
    if (!administrator)
        request.actions << u"reply"_s << GetText(185) << u"call"_s << GetText(349);

    // The service answers later, so the callback checks that the notifier still exists before
    // touching m_shown.
    QPointer<DesktopNotifier> self(this);
    m_service.Notify(request, [self, shown, replaces](quint32 id) {
        if (!self) return;
        // A nonzero id is recorded under that id; 0 means refused, so the replaced entry is
        // forgotten and fallback gets the notification.
        if (id) {
            self->m_shown.insert(id, shown);
            return;
        }
        if (replaces) self->m_shown.remove(replaces);
        if (self->fallback) self->fallback(shown.kind, shown.number, shown.localId);
    });
}

void DesktopNotifier::PruneHandled()
{
    // Iterates a copy because entries leave m_shown inside the loop; missed calls and SMS without
    // an inbox id are never closed here.
    const QHash<quint32, Shown> shown = m_shown;
    for (auto it = shown.begin(); it != shown.end(); ++it) {
        if (it->kind != Kind::Sms || it->localId == -1) continue;
        MessageRecord message;
        if (!store().inbox.FindById(it->localId, &message) || (message.Flags & flags::Read)) {
            m_shown.remove(it.key());
            m_service.Close(it.key());
        }
    }
}

void DesktopNotifier::onAction(quint32 id, const QString& key)
{
    // The signal reaches every program on the bus: only our own notifications count.
    const auto it = m_shown.constFind(id);
    if (it == m_shown.constEnd()) return;
    // Copied before erase, which invalidates the iterator; the notification is then closed and the
    // flag cleared whatever key was pressed.
    const Shown shown = *it;
    m_shown.erase(it);
    m_service.Close(id);
    linkState().newMessageArrived = false;
    if (key == u"reply"_s) {
        if (!shown.number.isEmpty() && reply) reply(shown.number, shown.localId);
    } else if (key == u"call"_s) {
        if (call) call(shown.number);
    } else if (key == u"default"_s && popupAction) {
        if (shown.kind == Kind::Sms && shown.localId != -1)
            popupAction(1, shown.localId);
        else
            popupAction(-1, 0);
    }
}

void DesktopNotifier::onClosed(quint32 id, quint32 reason)
{
    // Ids not in m_shown, whether other programs' or ones already removed by onAction or
    // PruneHandled, end here.
    if (!m_shown.remove(id)) return;
    if (reason == kDismissed) linkState().newMessageArrived = false;
}

} // namespace tv
