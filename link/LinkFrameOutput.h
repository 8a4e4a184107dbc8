#pragma once

#include "CubeModel.h"

#include <QString>

#include <atomic>
#include <functional>

class QTcpSocket;

// The link's connection lent to the thread that sends frames on time (the frame clock). While
// it is lent, the link's own socket stands still (no reading, and the windows' commands find
// the link busy and are refused as while any command runs), and frames go out on the
// connection's descriptor with the same command and the same wait for the board's answer.
class LinkFrameOutput
{
public:
    LinkFrameOutput() = default;
    ~LinkFrameOutput();
    LinkFrameOutput(const LinkFrameOutput&) = delete;
    LinkFrameOutput& operator=(const LinkFrameOutput&) = delete;

    // Windows' thread. Takes the connection when one is up and no command runs; false
    // otherwise. `recall` is called (on the windows' thread) when the link is closed while
    // lent: it must stop the sending thread and give the connection back.
    bool take(std::function<void()> recall);
    bool taken() const { return m_fd >= 0; }
    // One thread at a time: sends one frame and waits for the board's answer as SendCube does.
    // False when it was not acknowledged; after a broken connection nothing more is sent.
    bool send(const CubeBuffer& cube);
    // The last frame sent, whether acknowledged or not.
    const CubeBuffer& lastSent() const { return m_last; }
    // Windows' thread, once no thread sends any more. A connection that broke meanwhile is
    // closed (the link then shows it is down).
    void giveBack();

    // Called by the link before it closes or replaces its socket.
    static void recallLoan();

private:
    QTcpSocket* m_socket = nullptr;
    int m_fd = -1;
    int m_pollLimit = 0;
    int m_pollWait = 0;
    std::atomic<bool> m_broken{false};
    CubeBuffer m_last{};
    std::function<void()> m_recall;
};
