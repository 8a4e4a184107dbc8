// The controller's replies as the link reads them: pieces of any size gathered poll by poll
// (GatherReply, as every command uses it), tested after each poll, and the dimension text of
// "get_xyz" cut by ReplyTrimCount 0, 1 and 255.
#include "FuzzSupport.h"

#include "LinkProtocol.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::string latin1(const QString& text)
{
    const QByteArray bytes = text.toLatin1();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

std::string cutEnd(const std::string& text, int count)
{
    if (count <= 0)
        return text;
    return text.size() <= static_cast<std::size_t>(count) ? std::string()
                                                          : text.substr(0, text.size() - count);
}

// "set_xyz A B C" gives "AxBxC" with C everything after the third space; a reply without a
// space gives "xx" and the whole reply. Other shapes are only bounded: with fewer than three
// spaces the last field starts over at the reply's beginning.
void checkDimensionText(const std::string& reply, const std::string& dimension)
{
    FUZZ_CHECK(dimension.size() <= 2 * reply.size() + 2);
    const std::size_t s1 = reply.find(' ');
    if (s1 == std::string::npos) {
        FUZZ_CHECK(dimension == "xx" + reply);
        return;
    }
    const std::size_t s2 = reply.find(' ', s1 + 1);
    const std::size_t s3 = s2 == std::string::npos ? s2 : reply.find(' ', s2 + 1);
    if (s3 == std::string::npos)
        return;
    FUZZ_CHECK(dimension == reply.substr(s1 + 1, s2 - s1 - 1) + 'x' +
                                reply.substr(s2 + 1, s3 - s2 - 1) + 'x' + reply.substr(s3 + 1));
}

// A length byte with the top bit set makes its piece a burst of 64 copies arriving in one
// read, so a talkative peer can pass the reply limit within a short input.
std::vector<QByteArray> cutPieces(const std::uint8_t* data, std::size_t size)
{
    std::vector<QByteArray> pieces;
    std::size_t pos = 0;
    while (pos < size) {
        const std::uint8_t head = data[pos++];
        const std::size_t length = std::min<std::size_t>((head & 0x7f) + 1u, size - pos);
        const QByteArray piece(reinterpret_cast<const char*>(data + pos),
                               static_cast<qsizetype>(length));
        pos += length;
        pieces.push_back(head & 0x80 ? piece.repeated(64) : piece);
    }
    return pieces;
}

// Gathers `pieces` with `accept` and checks that every poll sees exactly what arrived so far
// (up to the limit) and that the result is the first acceptable one.
template <typename Accept, typename Expect>
void gather(const std::vector<QByteArray>& pieces, Accept accept, Expect expect)
{
    const int pollLimit = static_cast<int>(pieces.size()) + 1;
    std::size_t received = 0;
    std::string mirror;
    int polls = 0;
    decltype(accept(QString())) firstExpected;
    const auto result = GatherReply(
        pollLimit,
        [&] {
            const QByteArray piece = received < pieces.size() ? pieces[received++] : QByteArray();
            const std::size_t room =
                ReplyBuffer::Limit - std::min<std::size_t>(mirror.size(), ReplyBuffer::Limit);
            mirror.append(piece.constData(), std::min<std::size_t>(room, piece.size()));
            return piece;
        },
        [&](const QString& text) {
            FUZZ_CHECK(!firstExpected); // no poll after the first acceptable reply
            ++polls;
            FUZZ_CHECK(latin1(text) == mirror);
            const auto got = accept(text);
            FUZZ_CHECK(bool(got) == bool(expect(mirror)));
            if (got)
                firstExpected = got;
            return got;
        });
    FUZZ_CHECK(polls >= 1 && polls <= pollLimit);
    FUZZ_CHECK(result == firstExpected);
    FUZZ_CHECK(bool(result) || polls == pollLimit);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<QByteArray> pieces = cutPieces(data, size);

    gather(
        pieces,
        [](const QString& text) {
            return SetLedReplyAccepted(text) ? std::optional<bool>(true) : std::nullopt;
        },
        [](const std::string& text) { return text.find("update_ok") != std::string::npos; });

    for (const int trim : {0, 1, 255}) {
        gather(
            pieces,
            [trim](const QString& text) {
                const auto reply = CubeSizeReply(text, trim);
                if (reply)
                    checkDimensionText(cutEnd(latin1(text), trim), latin1(*reply));
                return reply;
            },
            [trim](const std::string& text) {
                return text.find("set_xyz") != std::string::npos &&
                       cutEnd(text, trim).find("set_xyz") != std::string::npos;
            });
        gather(
            pieces,
            [trim](const QString& text) {
                const auto reply = VersionReply(text, trim);
                if (reply)
                    FUZZ_CHECK(latin1(*reply) == cutEnd(latin1(text), trim));
                return reply;
            },
            [trim](const std::string& text) { return !cutEnd(text, trim).empty(); });
    }

    // The dimension text of the whole input as one reply, whatever its shape.
    const QString whole =
        QString::fromLatin1(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    checkDimensionText(latin1(whole), latin1(DimensionText(whole)));
    return 0;
}
