#pragma once
// The running program on the user's session bus: name and interface "org.tellvane.Tellvane",
// object "/org/tellvane/Tellvane" (description: org.tellvane.Tellvane.xml beside this file).
//
// The methods are the automation methods of tellvanectl and return the same results: they run the
// same functions on the same files and events, on a worker of their own, so that the user-interface
// thread never waits for a file lock or the save handshake. Only a caller with our own user id is
// served. The signals follow the main controller: a new inbox message, the call, the connection.

#include <QDBusContext>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <functional>
#include <memory>

namespace tv {

class MainController;
class ScriptedImport;
struct ImportReport;

inline constexpr QStringView kDBusServiceName = u"org.tellvane.Tellvane";
inline constexpr QStringView kDBusObjectPath = u"/org/tellvane/Tellvane";

class DBusService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.tellvane.Tellvane")
public:
    explicit DBusService(MainController& controller, QObject* parent = nullptr);
    ~DBusService() override;

    // Takes the name and offers the object on the session bus; false (logged) when there is no
    // session bus or another program holds the name.
    bool Register();
    // Gives the name up and waits for the calls still running; before the controller shuts down,
    // because a status query waits for the save thread.
    void Stop();

public Q_SLOTS:
    int SendSMS(const QString& numbers, const QString& text, bool deliveryReport);
    int MakeCall(const QString& number);
    short QueryStatus(int id);
    // Imports an export file into the phone (every folder of the file); answers when the import
    // has ended: 0 or a negative code, the messages imported, and the error text (on success, the
    // import's report: what was already there, what was skipped and why). Only a regular file is
    // taken; it is read on a thread of its own, so the bus and the window go on answering.
    int Import(const QString& path, int& count, QString& text);
    // The same, with the counts apart: new, already there, skipped for a fault; reasons: one
    // "N × reason" per reason of the skipped ones; error: why the import failed (empty when not).
    int ImportWithReport(const QString& path, int& imported, int& alreadyThere, int& skipped,
                         QStringList& reasons, QString& error);
    // The phones that wait to be paired, one text each: identifier, name, verification code (empty
    // without encryption) and "encrypted" or "unencrypted", separated by tabs.
    QStringList WaitingPairings();
    // Answers a waiting phone: 0 done, 1 no such phone waits (or the pairing cannot be written; text
    // says why).
    int AcceptPairing(const QString& id, QString& text);
    int RefusePairing(const QString& id, QString& text);

Q_SIGNALS:
    void IncomingSMS(int id, const QString& number, const QString& name, const QString& text);
    void CallStateChanged(int state, const QString& number);
    void ConnectionStateChanged(bool connected);

private:
    bool callerIsOurUser();
    void startImport(const QString& path,
                     const std::function<void(int, const ImportReport&, const QString&)>& answer);
    // Answers the current call later with what `work` returns, computed on the worker.
    template <typename Work> void replyLater(Work work);

    QThreadPool m_workers;
    std::unique_ptr<ScriptedImport> m_import;
    bool m_registered = false;
};

} // namespace tv
