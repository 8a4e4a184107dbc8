#pragma once

#include "CubeModel.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// The controller's side of the cube: 512 bytes in wire order, position a*64 + b*8 + c.
using WireFrame = CubeBuffer;

// The board counts its slowest axis the other way round from the editor's rows, and puts the
// editor's layers in the middle: (7 - row)*64 + layer*8 + column.
int WirePosition(int layer, int row, int column);
WireFrame BuildWireFrame(const CubeBuffer& cube);

// "set_led " followed by one digit per LED. Any nonzero byte is sent as "1": a multi-digit
// number would shift every later LED on the board, so a frame is always 512 digits.
QByteArray SetLedCommand(const WireFrame& frame);

// Cuts `count` characters from the end; a shorter text becomes empty.
QString CutReplyEnd(const QString& text, int count);

// "set_xyz 8 8 8" -> "8x8x8". The spaces are searched from the start of the reply, so a
// reply without spaces gives "xx" followed by the whole reply.
QString DimensionText(const QString& reply);

// Reply tests on everything received since the command was sent. Each gives the command's
// result once the reply is acceptable, nothing while polling must go on.
bool SetLedReplyAccepted(const QString& received);
std::optional<QString> CubeSizeReply(const QString& received, int trimCount);
std::optional<QString> VersionReply(const QString& received, int trimCount);

// What one command keeps of its reply. A peer that never stops talking cannot make the
// program grow: bytes beyond the limit are dropped.
class ReplyBuffer
{
public:
    static constexpr qsizetype Limit = 64 * 1024;

    void append(const QByteArray& bytes);
    void clear() { m_bytes.clear(); }
    QString text() const { return QString::fromLatin1(m_bytes); }
    qsizetype size() const { return m_bytes.size(); }

private:
    QByteArray m_bytes;
};

// The longest a reply poll waits on the socket for bytes: `ReplyPollDelay`, but never less
// than this. Small network controllers take 20-50 ms to answer; the board's protocol has
// always allowed a command about ten clock ticks of roughly 16 ms each.
constexpr int MinReplyPollWait = 16;
int ReplyPollWait(int pollDelay);

// Polls `limit` times at most and always at least once; each poll waits for the reply itself.
// Returns the number of polls made.
int RunPollLoop(int limit, const std::function<bool()>& pollPassed);

// Gathers a reply that TCP may hand over in pieces: each poll appends what `receive` gives
// and tests everything gathered since the command went out, until `accept` gives a result
// or `pollLimit` polls are made.
template <typename Receive, typename Accept>
auto GatherReply(int pollLimit, Receive receive, Accept accept)
{
    ReplyBuffer received;
    decltype(accept(QString())) result;
    RunPollLoop(pollLimit, [&] {
        received.append(receive());
        result = accept(received.text());
        return bool(result);
    });
    return result;
}
