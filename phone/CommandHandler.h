#pragma once
// The phone-side app's answers: one command text in, exactly one reply out. Sockets, frames and
// faults are the server's business (PhoneServer.h); this class only knows the phone.

#include "phone/PhoneModel.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace tv::phone {

struct PhoneReply {
    PhoneReply(QString replyText = {}) : text(std::move(replyText)) {}
    QString text;
    QByteArray raw; // file transfer: the body as bytes
    bool isRaw = false;
};

class CommandHandler {
public:
    explicit CommandHandler(PhoneModel& model) : m_model(model) {}

    PhoneReply Handle(const QString& commandText);

    // Records per reply of the contact and message lists; 1 = no batching.
    void SetBatchSize(int records) { m_batch = std::max(1, records); }
    int BatchSize() const { return m_batch; }

    // What happens on the phone, reported to the PC with the next pings.
    QString InjectSms(const QString& number, const QString& name, const QString& body);
    // An MMS notice and an operator notice reach the PC without an entry id.
    void InjectMms(const QString& number, const QString& name);
    void InjectNotice(const QString& number, const QString& name, const QString& body);
    void Ring(const QString& number);
    bool Take();
    bool End();
    // Command "37" from the PC.
    bool HangUp();
    // The next command gets an error reply.
    void RefuseNext() { m_refuseNext = true; }

    int CommandsServed() const { return m_served; }
    int LastPing() const { return m_lastPing; }
    QString CallState() const;
    int PendingEvents() const { return int(m_events.size()); }

private:
    struct Event {
        QString number, name, body, entryId;
    };
    enum class Call { None, Ringing, Active };

    QString ping(const QString& argument);
    QString firstMessage(int folder);
    QString nextMessages();
    QString nextContacts();
    QString messageRecord(const PhoneMessage& m) const;
    QString contactRecord(const PhoneContact& c) const;
    QString sendSms(const QStringList& args);
    QString createFolder(const QStringList& args);
    QString createMessage(const QStringList& args, bool extended);
    PhoneReply fileTransfer(const QString& path);

    PhoneModel& m_model;
    int m_batch = 1;
    bool m_refuseNext = false;
    int m_served = 0;
    int m_lastPing = 0;
    QList<Event> m_events;
    Call m_call = Call::None;
    QString m_callNumber;
    bool m_reportTaken = false;
    QStringList m_folderCursor; // entry ids still to hand out
    int m_contactCursor = -1;   // index of the next contact, -1 = no list running
};

} // namespace tv::phone
