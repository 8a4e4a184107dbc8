#include "NetworkInput.h"

#include "Options.h"

namespace cubesim {

namespace {

Frame editorFrame(const lightnet::Levels& levels)
{
    return lightnet::LedsFromLevels(levels);
}

} // namespace

NetworkInput::NetworkInput(Kind kind, const Options& options)
    : m_kind(kind), m_port(kind == Kind::E131     ? options.e131Port
                           : kind == Kind::ArtNet ? options.artNetPort
                                                  : options.ddpPort),
      m_e131(static_cast<std::uint16_t>(options.e131Universe())),
      m_artNet(static_cast<std::uint16_t>(options.artNetPortAddress()))
{
}

const char* NetworkInput::name() const
{
    switch (m_kind) {
    case Kind::E131:
        return "E1.31";
    case Kind::ArtNet:
        return "Art-Net";
    case Kind::Ddp:
        return "DDP";
    }
    return "?";
}

std::size_t NetworkInput::largestPacket() const
{
    switch (m_kind) {
    case Kind::E131:
        return lightnet::E131MaxSize;
    case Kind::ArtNet:
        return lightnet::ArtDmxMaxSize;
    case Kind::Ddp:
        return lightnet::DdpMaxSize;
    }
    return 0;
}

NetworkInput::Outcome NetworkInput::take(const std::uint8_t* data, std::size_t size,
                                         std::int64_t nowMs)
{
    Outcome out;
    switch (m_kind) {
    case Kind::E131:
        switch (m_e131.take(data, size, nowMs)) {
        case lightnet::E131Intake::Result::Frame:
            out.frame = editorFrame(m_e131.levels());
            break;
        case lightnet::E131Intake::Result::StreamEnded:
            break;
        case lightnet::E131Intake::Result::Ignored:
            out.ignored = true;
            break;
        }
        break;
    case Kind::ArtNet:
        switch (m_artNet.take(data, size)) {
        case lightnet::ArtNetIntake::Result::Frame:
            out.frame = editorFrame(m_artNet.levels());
            break;
        case lightnet::ArtNetIntake::Result::Poll:
            out.pollToAnswer = lightnet::ArtPollWantsReply(m_artNet.poll(), m_artNet.portAddress());
            break;
        case lightnet::ArtNetIntake::Result::Ignored:
            out.ignored = true;
            break;
        }
        break;
    case Kind::Ddp:
        switch (m_ddp.take(data, size)) {
        case lightnet::DdpAssembler::Result::Frame:
            out.frame = editorFrame(m_ddp.levels());
            break;
        case lightnet::DdpAssembler::Result::Partial:
            break;
        case lightnet::DdpAssembler::Result::Ignored:
            out.ignored = true;
            break;
        }
        break;
    }
    if (out.ignored)
        ++m_ignored;
    return out;
}

std::vector<std::uint8_t> NetworkInput::pollReply(const std::array<std::uint8_t, 4>& localIp)
{
    lightnet::ArtPollReplyInfo info;
    info.ip = localIp;
    info.portAddress = m_artNet.portAddress();
    info.count = ++m_replies;
    return lightnet::BuildArtPollReply(info);
}

} // namespace cubesim
