/*
 * Holds the simulated phone's data in memory, reads it from and writes it to JSON, or builds it
 * from a seed. FromJson starts from Reset, so the four system folders exist before the loaded
 * folders and messages are checked against them. Missing or repeated entry ids are replaced
 * through NewEntryId, which shares the m_nextEntry counter with Generate. ToJson writes the keys
 * FromJson reads. FindPicture keeps a lazily rebuilt index from picture reference to contact
 * position, and SameNumber compares phone numbers by their trailing digits.
 */
#include "phone/PhoneModel.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QRandomGenerator>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace tv::phone {

namespace {

// Qt::ISODate keeps whole seconds only, so a saved and reloaded date loses its milliseconds;
// parseDate reads this form back.
QString dateText(const QDateTime& d)
{
    return d.toString(Qt::ISODate);
}

QDateTime parseDate(const QJsonValue& v)
{
    QDateTime d = QDateTime::fromString(v.toString(), Qt::ISODate);
    // A missing or unreadable date becomes the current time rather than an invalid date, so every
    // loaded entry carries a usable date.
    return d.isValid() ? d : QDateTime::currentDateTime();
}

QStringList toStrings(const QJsonValue& v)
{
    QStringList out;
    // A lone string counts as a one-element list. Non-string array items become empty strings, and
    // any other value (number, object, missing) gives an empty list.
    if (v.isString()) return {v.toString()};
    for (const QJsonValue& item : v.toArray())
        out << item.toString();
    return out;
}

QJsonArray fromStrings(const QStringList& list)
{
    QJsonArray out;
    for (const QString& s : list)
        out.append(s);
    return out;
}

// Drops spaces, brackets, dashes and letters: "+49 (151) 123-4567" becomes "+491511234567".
QString reduced(const QString& number)
{
    QString out;
    for (QChar c : number)
        if (c == u'+' || c.isDigit()) out += c;
    return out;
}

// A 48x48 avatar whose background hue is seed % 360 (seed 400 gives hue 40), with a white head and
// shoulders drawn on it.
QByteArray makePicture(quint32 seed)
{
    QImage image(48, 48, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(int(seed % 360), 160, 220));
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(14, 6, 20, 20);
    painter.drawRoundedRect(8, 28, 32, 20, 8, 8);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Falls back to PNG when the image cannot be saved as JPEG, for example when no JPEG writer is
    // available.
    if (!image.save(&buffer, "JPG")) image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

bool SameNumber(const QString& a, const QString& b)
{
    // Example: "+49 151 1234567" reduces to 13 characters and "01511234567" to 11, so n is 10 and
    // both end in "1511234567", which makes them the same number.
    const QString x = reduced(a), y = reduced(b);
    if (x.size() >= 7 && y.size() >= 7) {
        const qsizetype n = std::min(x.size(), y.size()) - 1;
        return x.right(n) == y.right(n);
    }
    // The short case compares the unreduced texts, so "112" and "1 12" do not match.
    return !a.isEmpty() && a == b;
}

QString PhoneContact::PictureReference() const
{
    // Keyed by the contact id, so two contacts that share an id share a reference; FindPicture
    // then serves the first of them.
    return picture.isEmpty() ? QString() : u"/contacts/photos/"_s + id + u".jpg"_s;
}

PhoneModel::PhoneModel()
{
    Reset();
}

void PhoneModel::Reset()
{
    // Only the lists and counters are reset; the device fields keep their current values, which
    // FromJson then uses as defaults.
    folders = {{1, u"Inbox"_s, 0}, {2, u"Deleted"_s, 0}, {3, u"Sent Items"_s, 0}, {4, u"Drafts"_s, 0}};
    messages.clear();
    contacts.clear();
    sent.clear();
    calls.clear();
    appointments.clear();
    notes.clear();
    phoneTexts.clear();
    phoneTextsComplete = false;
    m_nextEntry = 1;
    m_nextFolder = 1000;
}

QString PhoneModel::NewEntryId()
{
    for (;;) {
        // "E" plus eight upper-case hex digits: counter 26 gives "E0000001A". Ids already taken,
        // for example by loaded messages, are skipped, and the counter advances past them.
        const QString id = u"E"_s + QString::number(m_nextEntry++, 16).toUpper().rightJustified(8, u'0');
        if (FindMessage(id) < 0) return id;
    }
}

int PhoneModel::NewFolderId()
{
    // Starts at 1000 and skips taken ids: with 1000 and 1001 loaded, this returns 1002 and the
    // next call starts at 1003.
    while (FindFolder(m_nextFolder))
        ++m_nextFolder;
    return m_nextFolder++;
}

PhoneFolder* PhoneModel::FindFolder(int id)
{
    for (PhoneFolder& f : folders)
        if (f.id == id) return &f;
    return nullptr;
}

int PhoneModel::FindMessage(const QString& entryId) const
{
    // Callers treat a negative result as "no such message".
    return int(messages.IndexOf(entryId));
}

const PhoneContact* PhoneModel::FindPicture(const QString& reference) const
{
    // The buffer pointer changes when the list reallocates or detaches, and the size changes on
    // insert or removal. A contact edited in place leaves both unchanged, which is why a hit is
    // checked again below.
    if (m_picturesData != contacts.constData() || m_picturesCount != contacts.size()) {
        m_pictures.clear();
        for (qsizetype i = contacts.size() - 1; i >= 0; --i) // backwards: the first contact wins
            if (!contacts[i].picture.isEmpty()) m_pictures.insert(contacts[i].PictureReference(), i);
        m_picturesData = contacts.constData();
        m_picturesCount = contacts.size();
    }
    // -1 marks a reference the index does not hold.
    const qsizetype at = m_pictures.value(reference, -1);
    if (at >= 0 && !contacts[at].picture.isEmpty() && contacts[at].PictureReference() == reference)
        return &contacts[at];
    // Not indexed (or a contact changed in place): a walk gives the sure answer. Only a request
    // for a file that does not exist gets here on an unchanged list.
    for (const PhoneContact& c : contacts)
        if (!c.picture.isEmpty() && c.PictureReference() == reference) return &c;
    return nullptr;
}

bool PhoneModel::FromJson(const QJsonObject& json, QString* error)
{
    // On a failing entry the method returns false with the model holding whatever was read before
    // that entry, not the previous state.
    Reset();
    const QJsonObject device = json.value(u"device"_s).toObject();
    deviceId = device.value(u"id"_s).toString(deviceId);
    deviceName = device.value(u"name"_s).toString(deviceName);
    appVersion = device.value(u"appVersion"_s).toString(appVersion);
    protocolVersion = device.value(u"protocolVersion"_s).toString(protocolVersion);

    for (const QJsonValue& v : json.value(u"folders"_s).toArray()) {
        const QJsonObject o = v.toObject();
        const int id = o.value(u"id"_s).toInt();
        // Zero is not allowed because a parent of 0 means the top level.
        if (id <= 0) {
            if (error) *error = u"a folder without a positive id"_s;
            return false;
        }
        // A system folder (1-4) or a repeated id only takes the new name; its parent stays as it
        // was.
        if (PhoneFolder* existing = FindFolder(id)) {
            existing->name = o.value(u"name"_s).toString(existing->name);
            continue;
        }
        // The parent id is stored without checking that such a folder exists.
        folders.append({id, o.value(u"name"_s).toString(), o.value(u"parent"_s).toInt()});
    }
    for (const QJsonValue& v : json.value(u"messages"_s).toArray()) {
        const QJsonObject o = v.toObject();
        PhoneMessage m;
        m.entryId = o.value(u"entryId"_s).toString();
        // A message without a folder goes to folder 1, the Inbox.
        m.folder = o.value(u"folder"_s).toInt(1);
        m.numbers = toStrings(o.value(u"numbers"_s));
        m.name = o.value(u"name"_s).toString();
        m.body = o.value(u"body"_s).toString();
        m.date = parseDate(o.value(u"date"_s));
        m.read = o.value(u"read"_s).toBool();
        // Folders are read before messages, so any folder listed in the same file, as well as 1-4,
        // is accepted here.
        if (!FindFolder(m.folder)) {
            if (error)
                *error =
                    u"message %1 lies in the unknown folder %2"_s.arg(m.entryId, QString::number(m.folder));
            return false;
        }
        // The first message with a given id keeps it; later duplicates and messages without an id
        // get a fresh one.
        if (m.entryId.isEmpty() || FindMessage(m.entryId) >= 0) m.entryId = NewEntryId();
        messages.append(m);
    }
    int contactNumber = 0;
    for (const QJsonValue& v : json.value(u"contacts"_s).toArray()) {
        const QJsonObject o = v.toObject();
        PhoneContact c;
        // The default is the contact's position counted from 1, since the counter rises for every
        // contact: a third contact without an id gets "3", even if that id already belongs to
        // another contact.
        c.id = o.value(u"id"_s).toString(QString::number(++contactNumber));
        c.name = o.value(u"name"_s).toString();
        c.number = o.value(u"number"_s).toString();
        const QString kind = o.value(u"kind"_s).toString();
        // Only the first character is kept; an empty or missing kind leaves a null QChar, which
        // ToJson then leaves out.
        c.kind = kind.isEmpty() ? QChar() : kind.at(0);
        c.company = o.value(u"company"_s).toString();
        c.category = o.value(u"category"_s).toString();
        c.picture = QByteArray::fromBase64(o.value(u"picture"_s).toString().toLatin1());
        contacts.append(c);
    }
    for (const QJsonValue& v : json.value(u"sent"_s).toArray()) {
        const QJsonObject o = v.toObject();
        // Sent entries are taken as they stand, with no check of their ids.
        sent.append({o.value(u"entryId"_s).toString(), o.value(u"recipients"_s).toString(),
                     o.value(u"body"_s).toString(), o.value(u"deliveryReport"_s).toBool(),
                     parseDate(o.value(u"date"_s))});
    }
    for (const QJsonValue& v : json.value(u"calls"_s).toArray()) {
        const QJsonObject o = v.toObject();
        calls.append({o.value(u"number"_s).toString(), o.value(u"direction"_s).toString(),
                      parseDate(o.value(u"start"_s))});
    }
    for (const QJsonValue& v : json.value(u"appointments"_s).toArray())
        appointments.append(toStrings(v));
    for (const QJsonValue& v : json.value(u"notes"_s).toArray())
        notes.append(toStrings(v));
    const QJsonObject texts = json.value(u"phoneTexts"_s).toObject();
    for (auto it = texts.begin(); it != texts.end(); ++it)
        phoneTexts.insert(it.key().toInt(), it.value().toString());
    return true;
}

QJsonObject PhoneModel::ToJson() const
{
    QJsonObject json;
    json.insert(u"device"_s, QJsonObject{{u"id"_s, deviceId},
                                         {u"name"_s, deviceName},
                                         {u"appVersion"_s, appVersion},
                                         {u"protocolVersion"_s, protocolVersion}});
    QJsonArray folderArray;
    for (const PhoneFolder& f : folders)
        folderArray.append(QJsonObject{{u"id"_s, f.id}, {u"name"_s, f.name}, {u"parent"_s, f.parent}});
    json.insert(u"folders"_s, folderArray);
    QJsonArray messageArray;
    for (const PhoneMessage& m : messages) {
        QJsonObject o{
            {u"entryId"_s, m.entryId}, {u"folder"_s, m.folder},       {u"numbers"_s, fromStrings(m.numbers)},
            {u"body"_s, m.body},       {u"date"_s, dateText(m.date)}, {u"read"_s, m.read}};
        // The name, kind and picture keys are written only when set; FromJson reads their absence
        // back as empty or null.
        if (!m.name.isEmpty()) o.insert(u"name"_s, m.name);
        messageArray.append(o);
    }
    json.insert(u"messages"_s, messageArray);
    QJsonArray contactArray;
    for (const PhoneContact& c : contacts) {
        QJsonObject o{{u"id"_s, c.id},
                      {u"name"_s, c.name},
                      {u"number"_s, c.number},
                      {u"company"_s, c.company},
                      {u"category"_s, c.category}};
        if (!c.kind.isNull()) o.insert(u"kind"_s, QString(c.kind));
        if (!c.picture.isEmpty()) o.insert(u"picture"_s, QString::fromLatin1(c.picture.toBase64()));
        contactArray.append(o);
    }
    json.insert(u"contacts"_s, contactArray);
    QJsonArray sentArray;
    for (const SentMessage& s : sent)
        sentArray.append(QJsonObject{{u"entryId"_s, s.entryId},
                                     {u"recipients"_s, s.recipients},
                                     {u"body"_s, s.body},
                                     {u"deliveryReport"_s, s.deliveryReport},
                                     {u"date"_s, dateText(s.date)}});
    json.insert(u"sent"_s, sentArray);
    QJsonArray callArray;
    for (const CallRecord& c : calls)
        callArray.append(QJsonObject{
            {u"number"_s, c.number}, {u"direction"_s, c.direction}, {u"start"_s, dateText(c.start)}});
    json.insert(u"calls"_s, callArray);
    QJsonArray appointmentArray, noteArray;
    for (const QStringList& a : appointments)
        appointmentArray.append(fromStrings(a));
    for (const QStringList& n : notes)
        noteArray.append(fromStrings(n));
    json.insert(u"appointments"_s, appointmentArray);
    json.insert(u"notes"_s, noteArray);
    QJsonObject texts;
    // Keys are written as decimal text because JSON object keys are strings; FromJson turns them
    // back into numbers.
    for (auto it = phoneTexts.begin(); it != phoneTexts.end(); ++it)
        texts.insert(QString::number(it.key()), it.value());
    json.insert(u"phoneTexts"_s, texts);
    return json;
}

bool PhoneModel::Load(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = u"cannot read %1: %2"_s.arg(path, file.errorString());
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (!doc.isObject()) {
        // Valid JSON whose top level is an array or a scalar also fails here, not only unparsable
        // text.
        if (error) *error = u"%1 is not a phone description: %2"_s.arg(path, parseError.errorString());
        return false;
    }
    return FromJson(doc.object(), error);
}

bool PhoneModel::Save(const QString& path, QString* error) const
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(ToJson()).toJson()) < 0 ||
        !file.commit()) {
        if (error) *error = u"cannot write %1: %2"_s.arg(path, file.errorString());
        return false;
    }
    return true;
}

void PhoneModel::Generate(int count, quint32 seed)
{
    Reset();
    QRandomGenerator random(seed);
    // Every random choice comes from the one seeded generator, in a fixed order; changing the
    // order of the calls below changes the phone a seed gives.
    auto pick = [&](const QStringList& list) { return list.at(random.bounded(int(list.size()))); };

    // Right after Reset these three ids come out as 1000, 1001 and 1002, with "Projects 2024"
    // nested under "Work".
    const int family = NewFolderId();
    folders.append({family, u"Family"_s, 0});
    const int work = NewFolderId();
    folders.append({work, u"Work"_s, 0});
    const int projects = NewFolderId();
    folders.append({projects, u"Projects 2024"_s, work});

    const QStringList firstNames = {
        u"Anna"_s,  u"Jürgen"_s, u"Zoë"_s,   u"François"_s, u"Łukasz"_s, u"Søren"_s, u"Marta"_s, u"José"_s,
        u"Ahmed"_s, u"Yuki"_s,   u"Chloé"_s, u"Björn"_s,    u"Priya"_s,  u"Núria"_s, u"Oğuz"_s,  u"Mei"_s};
    const QStringList lastNames = {u"Müller"_s,     u"García"_s, u"Nowak"_s,  u"Dubois"_s, u"Smith"_s,
                                   u"Østergaard"_s, u"Rossi"_s,  u"Yılmaz"_s, u"Tanaka"_s, u"O'Brien"_s};
    const QStringList companies = {u""_s, u"ACME GmbH"_s, u"Café Olé"_s, u"Nordlicht AB"_s, u""_s};
    const QStringList categories = {u""_s, u"Friends"_s, u"Business"_s, u"Family"_s};
    const QString kinds = u"MHWCAO"_s;

    // At least 20 contacts, one per ten messages above that: 500 messages give 50 contacts, 100
    // give 20.
    const int contactCount = std::max(20, count / 10);
    for (int i = 0; i < contactCount; ++i) {
        PhoneContact c;
        c.id = QString::number(i + 1);
        c.name = pick(firstNames) + u' ' + pick(lastNames);
        // bounded(8999999) yields 0 to 8999998, so the local part is always seven digits.
        c.number = u"+49151"_s + QString::number(1000000 + random.bounded(8999999));
        // About eight contacts in ten get a kind; the others keep the null QChar.
        if (random.bounded(10) < 8) c.kind = kinds.at(random.bounded(int(kinds.size())));
        c.company = pick(companies);
        c.category = pick(categories);
        // Contacts 1, 5, 9 and so on get a picture, each with a hue from its own seed.
        if (i % 4 == 0) c.picture = makePicture(seed + i);
        contacts.append(c);
    }

    const QStringList texts = {
        u"Hi, are we still on for tonight?"_s,
        u"Running 10 min late, sorry! 🚗"_s,
        u"Happy birthday!!! 🎉🎂🥳"_s,
        u"Can you pick up bread and milk on the way home?"_s,
        u"Grüße aus München – das Wetter ist herrlich ☀️"_s,
        u"¿Dónde estás? Te espero en la estación."_s,
        u"Merci beaucoup pour le dîner, c'était délicieux 😋"_s,
        u"Ring me when you land ✈️"_s,
        u"Your code is 482913. Do not share it."_s,
        u"Zażółć gęślą jaźń 👍🏽"_s,
        u"今晚一起吃饭吗？🍜"_s,
        u"Meeting moved to 14:30, room B.2"_s,
        u"ok"_s,
        u"👨‍👩‍👧‍👦 dinner at grandma's on Sunday"_s,
        u"Ναι, θα είμαι εκεί στις 8."_s,
        u"Thanks — got it.\nSee you tomorrow."_s,
    };
    const QString longText =
        u"This is a long message that goes on for a while so that it needs several parts "
        u"on the phone: we met at the café, talked about the trip to Åre, the prices of "
        u"the hotels, the weather forecast, who brings the skis and who drives. "_s;

    const QDateTime start = QDateTime(QDate(2023, 1, 1), QTime(8, 0));
    for (int i = 0; i < count; ++i) {
        PhoneMessage m;
        m.entryId = NewEntryId();
        const int roll = random.bounded(100);
        // Out of 100 rolls: 60 Inbox, 25 Sent Items, 3 Drafts, 2 Deleted, 5 Family, 3 Work and 2
        // Projects.
        m.folder = roll < 60   ? 1
                   : roll < 85 ? 3
                   : roll < 88 ? 4
                   : roll < 90 ? 2
                   : roll < 95 ? family
                   : roll < 98 ? work
                               : projects;
        const PhoneContact& who = contacts.at(random.bounded(int(contacts.size())));
        m.numbers = {who.number};
        // About one sent message in ten gets one to three extra recipients, who may repeat.
        if (m.folder == 3 && random.bounded(10) == 0) {
            const int extra = 1 + random.bounded(3);
            for (int k = 0; k < extra; ++k)
                m.numbers << contacts.at(random.bounded(int(contacts.size()))).number;
        }
        // Only received messages carry the sender's name.
        if (m.folder == 1) m.name = who.name;
        // About one message in twenty repeats the long text one to four times and ends with a
        // short text, so that it needs several parts.
        if (random.bounded(20) == 0)
            m.body = longText.repeated(1 + random.bounded(4)) + pick(texts);
        else
            m.body = pick(texts);
        // Message i falls at a random second inside the i-th half hour after 2023-01-01 08:00, so
        // dates rise with the index: message 3 lies between 09:30 and 09:59:59.
        m.date = start.addSecs(qint64(i) * 1800 + random.bounded(1800));
        // Every message outside the Inbox is read; about eight Inbox messages in ten are.
        m.read = m.folder != 1 || random.bounded(10) < 8;
        messages.append(m);
    }
}

} // namespace tv::phone
