#pragma once
// Pairing: which phone may be used over which key.
//
// A phone is known by the identifier it reports ("11"); on a TCP link it is trusted only with the
// public key the user confirmed for that identifier (its fingerprint, device/LinkIdentity.h), or,
// for a phone that cannot encrypt, when the user allowed that identifier once to use a plain link.
// The trusted phones live in "pairings.json" in the data folder (mode 0600):
//
//   {"phones": [{"id": "SIM-0001", "name": "Simulated phone", "key": "<64 hex digits>"},
//               {"id": "OLD-7", "name": "Old phone", "key": "", "unencrypted": true}]}
//
// A phone that is not trusted waits: the connection thread reads no list and sends no SMS while it
// does, and the user accepts or refuses it (the window's question, or tellvanectl pairing). A
// trusted identifier that comes with another key, or without encryption where it had a key, is
// refused outright: someone else is answering in its name. Refusals are remembered until the
// program ends, so that the same phone is not asked about twice a second.
//
// Threads: the connection thread checks, the user-interface thread and the D-Bus worker answer;
// every call takes the lock and every list is a copy.

#include "device/DeviceLink.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <mutex>

namespace tv {

inline constexpr char16_t kPairingsFileName[] = u"pairings.json";

struct PairedPhone {
    QString id;
    QString name;
    QString fingerprint; // empty for a phone allowed without encryption
    bool encrypted = true;
};

struct WaitingPhone {
    QString id;
    QString name;
    QString code;        // the verification code; empty for a phone without encryption
    QString fingerprint; // the key it came with (empty without encryption)
    bool encrypted = true;
};

class Pairings {
public:
    enum class Verdict {
        Trusted,     // use it
        NowWaiting,  // new: it waits from now on (tell the user)
        StillWaiting,
        KeyChanged,  // a trusted identifier with another key, or without its encryption: refuse
        Refused,     // the user refused this phone with this key during this run
    };

    // The file; empty: "pairings.json" in the data folder of paths().
    void SetPath(const QString& path);
    QString Path() const;

    // The connection thread's question for the phone it reached.
    Verdict Check(const QString& id, const QString& name, const LinkPeer& peer);

    QList<PairedPhone> Paired();
    QList<WaitingPhone> Waiting() const;
    // True when `id` waits and was accepted (and the store written); `why` otherwise.
    bool Accept(const QString& id, QString* why = nullptr);
    bool Refuse(const QString& id);
    // Removes a pairing: the next connection of that phone is a new pairing.
    bool Remove(const QString& id, QString* why = nullptr);
    // The last problem reading the file (kept as "pairings.json.kept"), empty when none.
    QString LoadProblem() const;

private:
    void reloadIfChangedLocked();
    bool saveLocked(QString* why);
    QString pathLocked() const;

    mutable std::mutex m_lock;
    QString m_path;
    QString m_loadedPath;
    QDateTime m_loadedStamp;
    qint64 m_loadedSize = -1;
    QString m_loadProblem;
    QMap<QString, PairedPhone> m_paired;
    QMap<QString, WaitingPhone> m_waiting;
    QMap<QString, QString> m_refused; // id -> fingerprint refused ("-" without encryption)
};

// The process-wide pairings.
Pairings& pairings();

} // namespace tv
