#pragma once
// The in-memory phone: identity, folders, messages, contacts with pictures, the messages the PC
// sent through it, calls, appointments, notes and the screen texts the PC handed over.
// Loaded from and dumped to JSON (format in README.md), or generated in bulk.

#include "phone/MessageTable.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace tv::phone {

struct PhoneFolder {
    int id = 0;
    QString name;
    int parent = 0; // 0 = top level
};

struct PhoneContact {
    QString id;
    QString name;
    QString number;
    QChar kind; // M H W C A O, or none
    QString company;
    QString category;
    QByteArray picture; // JPEG bytes, empty = none

    QString PictureReference() const;
};

struct SentMessage {
    QString entryId;
    QString recipients; // the recipient text as the PC sent it
    QString body;
    bool deliveryReport = false;
    QDateTime date;
};

struct CallRecord {
    QString number;
    QString direction; // "in", "out", "missed"
    QDateTime start;
};

class PhoneModel {
public:
    PhoneModel();

    QString deviceId = QStringLiteral("SIM-0001");
    QString deviceName = QStringLiteral("Simulated phone");
    QString appVersion = QStringLiteral("31");
    QString protocolVersion = QStringLiteral("4.4");

    QList<PhoneFolder> folders;
    MessageTable messages;
    QList<PhoneContact> contacts;
    QList<SentMessage> sent;
    QList<CallRecord> calls;
    QList<QStringList> appointments; // the fields as the PC sent them
    QList<QStringList> notes;
    QMap<int, QString> phoneTexts;
    bool phoneTextsComplete = false;

    // The four system folders 1-4 and nothing else.
    void Reset();

    bool FromJson(const QJsonObject& json, QString* error);
    QJsonObject ToJson() const;
    bool Load(const QString& path, QString* error);
    bool Save(const QString& path, QString* error) const;

    // `count` messages of varied real-world text, a proportional address book, a few user
    // folders; the same seed gives the same phone.
    void Generate(int count, quint32 seed);

    QString NewEntryId();
    int NewFolderId();
    PhoneFolder* FindFolder(int id);
    int FindMessage(const QString& entryId) const;
    const PhoneContact* FindPicture(const QString& reference) const;
    static bool IsSystemFolder(int id) { return id >= 1 && id <= 4; }

private:
    quint32 m_nextEntry = 1;
    int m_nextFolder = 1000;
    // Contacts by picture reference, built on first use; rebuilt when the contact list is another
    // one or has another length, and a hit is checked before it is served.
    mutable QHash<QString, qsizetype> m_pictures;
    mutable const PhoneContact* m_picturesData = nullptr;
    mutable qsizetype m_picturesCount = -1;
};

// The matching rule the PC uses: "+" and digits only; with 7 or more each, the last
// (shorter length - 1) characters agree; else the texts are equal and not empty.
bool SameNumber(const QString& a, const QString& b);

} // namespace tv::phone
