#pragma once
// Turns SIGTERM, SIGINT and SIGHUP into an orderly quit of the event loop: the handler only writes
// a byte to a pipe, the loop does the rest.

#include <QObject>

namespace tv {

class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

Q_SIGNALS:
    void terminationRequested(int signalNumber);
};

} // namespace tv
