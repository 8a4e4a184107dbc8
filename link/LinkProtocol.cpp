#include "LinkProtocol.h"

#include <algorithm>

int WirePosition(int layer, int row, int column)
{
    return (CubeEdge - 1 - row) * LayerBytes + layer * CubeEdge + column;
}

WireFrame BuildWireFrame(const CubeBuffer& cube)
{
    WireFrame frame{};
    for (int layer = 0; layer < CubeEdge; ++layer)
        for (int row = 0; row < CubeEdge; ++row)
            for (int column = 0; column < CubeEdge; ++column)
                frame.at(WirePosition(layer, row, column)) = cube.at(CubeIndex(layer, row, column));
    return frame;
}

QByteArray SetLedCommand(const WireFrame& frame)
{
    QByteArray command("set_led ");
    command.reserve(command.size() + CubeBytes);
    for (const std::uint8_t led : frame)
        command.append(led != 0 ? '1' : '0');
    return command;
}

QString CutReplyEnd(const QString& text, int count)
{
    if (count <= 0)
        return text;
    return text.size() <= count ? QString() : text.left(text.size() - count);
}

namespace {

// 1-based position of the first space at or after `from`, plus one; a missing space counts
// as position 0, so the result is 1.
qsizetype nextFieldStart(const QString& r, qsizetype from)
{
    const qsizetype found = r.indexOf(u' ', from - 1);
    return (found < 0 ? 0 : found + 1) + 1;
}

QString part(const QString& r, qsizetype start, qsizetype length)
{
    return length <= 0 ? QString() : r.mid(start - 1, length);
}

} // namespace

QString DimensionText(const QString& reply)
{
    const qsizetype p1 = nextFieldStart(reply, 1);
    const qsizetype p2 = nextFieldStart(reply, p1);
    const qsizetype p3 = nextFieldStart(reply, p2);
    const QString x = part(reply, p1, p2 - 1 - p1);
    const QString y = part(reply, p2, p3 - 1 - p2);
    const QString z = reply.mid(p3 - 1);
    return x + u'x' + y + u'x' + z;
}

bool SetLedReplyAccepted(const QString& received)
{
    return received.contains(QLatin1String("update_ok"));
}

std::optional<QString> CubeSizeReply(const QString& received, int trimCount)
{
    const QLatin1String tag("set_xyz");
    if (!received.contains(tag))
        return std::nullopt;
    const QString cut = CutReplyEnd(received, trimCount);
    if (!cut.contains(tag))
        return std::nullopt;
    return DimensionText(cut);
}

std::optional<QString> VersionReply(const QString& received, int trimCount)
{
    if (received.isEmpty())
        return std::nullopt;
    const QString cut = CutReplyEnd(received, trimCount);
    if (cut.isEmpty())
        return std::nullopt;
    return cut;
}

void ReplyBuffer::append(const QByteArray& bytes)
{
    const qsizetype room = Limit - m_bytes.size();
    if (room > 0)
        m_bytes.append(bytes.left(room));
}

int ReplyPollWait(int pollDelay)
{
    return std::max(pollDelay, MinReplyPollWait);
}

int RunPollLoop(int limit, const std::function<bool()>& pollPassed)
{
    int polls = 0;
    for (;;) {
        ++polls;
        if (pollPassed() || polls >= limit)
            return polls;
    }
}
