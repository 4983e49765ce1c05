#pragma once
// A large generated store for the store benchmarks: 100,000 messages (inbox and sent, half each,
// with their conversation entries) from and to 5,000 correspondents, dated one minute apart, in a
// temporary data folder.

#include "platform/DataPaths.h"
#include "store/Store.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <random>

namespace tv::bench {

inline constexpr int kMessages = 100000;
inline constexpr int kCorrespondents = 5000;

inline QString CorrespondentNumber(int i)
{
    // Mixed writings of the same kind of number, as a phone's address book holds them.
    const QString digits = QString::number(1510000000LL + i * 7919LL % 90000000LL);
    switch (i % 3) {
    case 0:
        return QStringLiteral("+49") + digits;
    case 1:
        return QStringLiteral("0") + digits;
    default:
        return QStringLiteral("0") + digits.left(3) + QStringLiteral(" ") + digits.mid(3);
    }
}

inline MessageRecord MakeMessage(std::mt19937& random, int serial, double date)
{
    static const QString words[] = {QStringLiteral("hello"),   QStringLiteral("see"),
                                    QStringLiteral("you"),     QStringLiteral("tomorrow"),
                                    QStringLiteral("at"),      QStringLiteral("the"),
                                    QStringLiteral("station"), QStringLiteral("thanks"),
                                    QStringLiteral("ok"),      QStringLiteral("Grüße")};
    MessageRecord m{MessageRecord::NoDate{}};
    const int who = int(random() % kCorrespondents);
    m.EntryId = QString::number(900000 + serial);
    m.Number = CorrespondentNumber(who);
    m.Name = QStringLiteral("Contact ") + QString::number(who);
    const int length = 8 + int(random() % 24);
    for (int w = 0; w < length; ++w)
        m.Text += words[random() % 10] + QLatin1Char(' ');
    m.DateTime = OleDate::FromValue(date);
    m.Flags = 1;
    return m;
}

// Fills the store's inbox and sent lists (and so the conversation list) and writes every list into
// the store's files; returns the total size of the files.
inline qint64 GenerateStore(Store& s, const QString& dataFolder)
{
    DataPaths p;
    p.dataFolder = dataFolder;
    p.dataFolderGiven = true;
    setPaths(p);
    const QString device = p.deviceFolder(QStringLiteral("bench"));
    QDir().mkpath(device);
    s.Bind(QStringLiteral("bench"));
    s.outbox.SetPath(p.storeFolder() + QStringLiteral("/outbox.dat"));
    s.templates.SetPath(p.storeFolder() + QStringLiteral("/templates.dat"));
    s.folders.CreateDefaults();
    std::mt19937 random(7);
    double date = 44000.0;
    for (int i = 0; i < kMessages; ++i) {
        date += 1.0 / 1440.0;
        const MessageRecord m = MakeMessage(random, i, date);
        (i % 2 ? s.sent : s.inbox).Add(m);
    }
    s.SaveAll();
    qint64 total = 0;
    for (const QString& dir : {device, p.storeFolder()})
        for (const QFileInfo& f : QDir(dir).entryInfoList(QDir::Files))
            total += f.size();
    return total;
}

// Every list file of the generated store.
inline QStringList StoreFiles(const QString& dataFolder)
{
    QStringList files;
    const QString store = dataFolder + QStringLiteral("/Folders");
    for (const QString& dir : {store + QStringLiteral("/bench"), store})
        for (const QFileInfo& f : QDir(dir).entryInfoList(QDir::Files))
            files << f.filePath();
    return files;
}

} // namespace tv::bench
