#pragma once

// Frames from light-show programs (E1.31, Art-Net, DDP) for the substitute controller, on top
// of the lighting-network codecs. Bytes in, a frame in editor order out; the program's poll()
// loop owns the sockets.

#include "ArtNet.h"
#include "BoardProtocol.h"
#include "Ddp.h"
#include "E131.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace cubesim {

struct Options;

class NetworkInput
{
public:
    enum class Kind
    {
        E131,
        ArtNet,
        Ddp
    };

    NetworkInput(Kind kind, const Options& options);
    Kind kind() const { return m_kind; }
    const char* name() const;
    int port() const { return m_port; }

    struct Outcome
    {
        std::optional<Frame> frame; // editor order: channel i is project-file index i
        bool pollToAnswer = false;  // an ArtPoll that asks for us
        bool ignored = false;
    };
    // nowMs: milliseconds on a steady clock; E1.31 sources silent for its timeout are forgotten.
    Outcome take(const std::uint8_t* data, std::size_t size, std::int64_t nowMs);
    // The ArtPollReply for our address as the poller reaches it.
    std::vector<std::uint8_t> pollReply(const std::array<std::uint8_t, 4>& localIp);
    // The largest packet this protocol can send; anything beyond is dropped unread.
    std::size_t largestPacket() const;
    long ignoredCount() const { return m_ignored; }

private:
    Kind m_kind;
    int m_port;
    lightnet::E131Intake m_e131;
    lightnet::ArtNetIntake m_artNet;
    lightnet::DdpAssembler m_ddp;
    long m_ignored = 0;
    std::uint32_t m_replies = 0;
};

} // namespace cubesim
