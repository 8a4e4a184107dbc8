#pragma once

#include <QObject>

class QSocketNotifier;
struct AppWindows;

// SIGTERM, SIGINT and SIGHUP (a logout, a shutdown, `kill`, a service manager, Ctrl+C in a
// terminal) as a call on the event loop. The handler itself only writes the signal's number
// into a socket pair, one of the few things a signal handler may do; the notifier on the
// other end hands it to the program between two events. One object at a time; the previous
// handlers come back when it goes.
class QuitSignals : public QObject
{
    Q_OBJECT
public:
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

signals:
    void received(int signalNumber);

private:
    void readPending();

    QSocketNotifier* m_notifier = nullptr;
};

// Ends the program on those signals the way a crash cannot: unsaved animation work is written
// for recovery (after a write still running), no question is asked, and the next start offers
// the work back.
void endOnSignals(AppWindows& windows);
