#pragma once

#include <QObject>

#include <utility>

// Errors that leave an event handler reach the application's error box through here; the
// program then goes on with the state the handler reached. Qt itself must never see an
// exception, so every handler is wired through connectHandler instead of a bare connect.
void reportHandlerError(); // call from inside a catch block
template <typename Fn> void runGuarded(Fn&& fn)
{
    try {
        std::forward<Fn>(fn)();
    } catch (...) {
        reportHandlerError();
    }
}

// connect() for a handler method: the handler receives the first arguments of the signal,
// as many as it declares.
template <typename Sender, typename Signal, typename Receiver, typename... Args>
QMetaObject::Connection connectHandler(Sender* sender, Signal signal, Receiver* receiver,
                                       void (Receiver::*handler)(Args...))
{
    return QObject::connect(sender, signal, receiver, [receiver, handler](Args... args) {
        runGuarded([&] { (receiver->*handler)(args...); });
    });
}
