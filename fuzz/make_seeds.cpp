// Writes the seed corpus of the fuzz targets that read the project's own formats and
// packets: valid inputs made by the project's writers, and the edges around them. The sound
// files come from make-corpus.sh. Usage: fuzz_make_seeds CORPUS_DIR
#include "ArtNet.h"
#include "Ddp.h"
#include "E131.h"
#include "EffectRegistry.h"
#include "FrameClipboard.h"
#include "FseqFormat.h"
#include "LedseqFormat.h"

#include <zlib.h>
#include <zstd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

fs::path g_root;

void write(const std::string& target, const std::string& name, const Bytes& bytes)
{
    fs::create_directories(g_root / target);
    std::ofstream out(g_root / target / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

Bytes text(std::string_view s)
{
    return Bytes(s.begin(), s.end());
}

Bytes bytes(const QByteArray& a)
{
    return Bytes(a.begin(), a.end());
}

// The piece framing of FuzzSupport.h's Pieces: a length read as 1 to maxPiece.
Bytes framed(const std::vector<Bytes>& pieces, std::size_t maxPiece)
{
    Bytes out;
    for (const Bytes& p : pieces) {
        const std::size_t code = p.size() - 1;
        out.push_back(static_cast<std::uint8_t>(code & 0xff));
        if (maxPiece > 256)
            out.push_back(static_cast<std::uint8_t>(code >> 8));
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

CubeBuffer pattern(int seed)
{
    CubeBuffer cube{};
    for (std::size_t i = 0; i < cube.size(); ++i)
        cube[i] = ((i * 31 + static_cast<std::size_t>(seed) * 17) % 5) < 2 ? 1 : 0;
    return cube;
}

void projectFiles()
{
    const CubeBuffer cube = pattern(1);
    const Bytes full(cube.begin(), cube.end());
    write("project_file", "empty", {});
    write("project_file", "one-byte", {1});
    write("project_file", "short-511", Bytes(full.begin(), full.end() - 1));
    write("project_file", "exact-512", full);
    Bytes longer = full;
    longer.insert(longer.end(), {0xff, 0x00, 0x7f});
    write("project_file", "long-515", longer);
    write("project_file", "any-bytes-512", Bytes(512, 0xa7));
}

void linkReplies()
{
    // One length byte per piece: 1 to 128 bytes, the top bit sends 64 copies in one burst.
    auto pieces = [](const std::vector<std::string>& parts) {
        Bytes out;
        for (const std::string& p : parts) {
            out.push_back(static_cast<std::uint8_t>(p.size() - 1));
            out.insert(out.end(), p.begin(), p.end());
        }
        return out;
    };
    write("link_reply", "update-ok", pieces({"update_ok\n"}));
    write("link_reply", "update-ok-split", pieces({"upd", "ate_", "ok\n"}));
    write("link_reply", "set-xyz", pieces({"set_xyz 8 8 8\n"}));
    write("link_reply", "set-xyz-split", pieces({"set_x", "yz 8", " 8 8", "\n"}));
    write("link_reply", "set-xyz-no-spaces", pieces({"set_xyz888"}));
    write("link_reply", "version", pieces({"Vellmoor cubesim 1.0 - substitute controller\n"}));
    write("link_reply", "one-char", pieces({"x"}));
    Bytes flood = pieces({"update_ok? "});
    const std::string noise(128, 'z');
    for (int i = 0; i < 9; ++i) {
        flood.push_back(0x80 | 127);
        flood.insert(flood.end(), noise.begin(), noise.end());
    }
    const Bytes tail = pieces({"set_xyz 8 8 8\n"});
    flood.insert(flood.end(), tail.begin(), tail.end());
    write("link_reply", "past-the-limit", flood);
}

void boardStreams()
{
    std::string frame = "set_led ";
    for (int i = 0; i < 512; ++i)
        frame += (i % 3 == 0) ? '1' : '0';
    auto split = [](const std::string& s, std::size_t step) {
        std::vector<Bytes> out;
        for (std::size_t i = 0; i < s.size(); i += step)
            out.push_back(text(s.substr(i, step)));
        return out;
    };
    write("board_protocol", "frame-whole", framed({text(frame)}, 1024));
    write("board_protocol", "frame-in-pieces", framed(split(frame, 7), 1024));
    write("board_protocol", "queries",
          framed({text("get_xyzversion"), text("\r\nget_"), text("xyz ")}, 1024));
    write("board_protocol", "malformed",
          framed({text("hello set_led 01x"), text("versio"), text("n\nget_xyq")}, 1024));
    std::string shortFrame = frame.substr(0, 300) + "get_xyz";
    write("board_protocol", "frame-cut-short", framed(split(shortFrame, 64), 1024));
    write("board_protocol", "prefix-only", framed({text("set_led 0101")}, 1024));
}

void id3Tags()
{
    Bytes tag(128, 0);
    const std::string head = "TAG";
    std::copy(head.begin(), head.end(), tag.begin());
    const std::string title = "Test Tone";
    const std::string artist = "Vellmoor";
    std::copy(title.begin(), title.end(), tag.begin() + 3);
    std::copy(artist.begin(), artist.end(), tag.begin() + 33);
    write("id3_tag", "tag", tag);
    Bytes lower = tag;
    lower[0] = 't';
    lower[2] = 'g';
    write("id3_tag", "lower-case-marker", lower);
    Bytes full(128, 0xe9);
    std::copy(head.begin(), head.end(), full.begin());
    write("id3_tag", "fields-without-end", full);
    write("id3_tag", "no-marker", text("TAX and more"));
    write("id3_tag", "short", text("TAG"));
    write("id3_tag", "empty", {});
}

void lightPackets()
{
    using namespace lightnet;
    E131Packet e;
    e.cid = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    e.sourceName = "Vellmoor";
    e.universe = 1;
    e.sequence = 1;
    e.slotCount = 512;
    for (std::size_t i = 0; i < 512; ++i)
        e.slotLevels[i] = static_cast<std::uint8_t>(i);
    const Bytes full = BuildE131(e);
    e.slotCount = 3;
    e.slotLevels = {};
    e.sequence = 2;
    e.slotLevels[0] = 255;
    const Bytes few = BuildE131(e);
    e.options = E131StreamTerminated;
    e.sequence = 3;
    const Bytes goodbye = BuildE131(e);
    write("e131", "full-universe", full);
    write("e131", "three-packets", framed({full, few, goodbye}, 700));
    write("e131", "cut-short", Bytes(full.begin(), full.begin() + 120));

    ArtDmx dmx;
    dmx.sequence = 1;
    dmx.portAddress = 0;
    dmx.length = 512;
    for (std::size_t i = 0; i < 512; ++i)
        dmx.data[i] = static_cast<std::uint8_t>(255 - i % 256);
    const Bytes dmxFull = BuildArtDmx(dmx);
    dmx.length = 5;
    dmx.data = {};
    const Bytes dmxOdd = BuildArtDmx(dmx);
    // ArtPoll: the ID, OpCode 0x2000 little-endian, protocol 14, flags (targeted), priority,
    // then the targeted range's top and bottom port-addresses.
    Bytes poll = text(std::string_view("Art-Net\0", 8));
    poll.insert(poll.end(),
                {0x00, 0x20, 0x00, 14, 0x20, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00});
    write("artnet", "dmx-full", dmxFull);
    write("artnet", "poll", poll);
    write("artnet", "dmx-and-poll", framed({dmxOdd, poll, dmxFull}, 600));
    write("artnet", "id-only", text(std::string_view("Art-Net\0", 8)));

    DdpPacket d;
    Bytes levels(512);
    for (std::size_t i = 0; i < levels.size(); ++i)
        levels[i] = static_cast<std::uint8_t>(i * 3);
    d.flags = DdpVersion1 | DdpPush;
    d.payload = levels;
    const Bytes whole = BuildDdp(d);
    d.flags = DdpVersion1;
    d.sequence = 1;
    d.payload = std::span<const std::uint8_t>(levels).first(300);
    const Bytes first = BuildDdp(d);
    d.flags = DdpVersion1 | DdpPush;
    d.sequence = 2;
    d.offset = 300;
    d.payload = std::span<const std::uint8_t>(levels).subspan(300);
    const Bytes second = BuildDdp(d);
    d.flags = DdpVersion1 | DdpTimecode;
    d.offset = 500;
    d.timecode = 1234;
    const Bytes beyond = BuildDdp(d);
    write("ddp", "whole-frame", whole);
    write("ddp", "two-parts", framed({first, second}, 600));
    write("ddp", "timecode-past-the-end", framed({beyond, first}, 600));
    write("ddp", "header-only", Bytes(whole.begin(), whole.begin() + 10));
}

// The channel data of an uncompressed .fseq rewritten as `blocks` compressed blocks (1 zstd,
// 2 zlib) of whole steps, or, with `sparse`, as two sparse ranges holding channels 0-199 and
// 300-611 of a 612-channel show whose channels 200-299 are not stored.
Bytes reshapedFseq(const Bytes& plain, int compression, int blocks, bool sparse)
{
    const std::size_t offset = plain[4] | plain[5] << 8;
    const std::size_t channels = plain[10] | plain[11] << 8;
    const std::size_t steps = plain[14] | plain[15] << 8;
    std::vector<Bytes> stepData;
    for (std::size_t s = 0; s < steps; ++s) {
        Bytes step(plain.begin() + static_cast<std::ptrdiff_t>(offset + s * channels),
                   plain.begin() + static_cast<std::ptrdiff_t>(offset + (s + 1) * channels));
        if (sparse)
            step.resize(channels); // the cube's 512 channels straddle the two ranges
        stepData.push_back(step);
    }
    Bytes out(plain.begin(), plain.begin() + 32);
    const std::size_t entries = compression == 0 ? 0 : static_cast<std::size_t>(blocks);
    const std::size_t ranges = sparse ? 2 : 0;
    const std::size_t dataOffset = (32 + entries * 8 + ranges * 6 + 3) / 4 * 4;
    out[4] = static_cast<std::uint8_t>(dataOffset);
    out[5] = static_cast<std::uint8_t>(dataOffset >> 8);
    out[8] = static_cast<std::uint8_t>(32 + entries * 8 + ranges * 6);
    out[20] = static_cast<std::uint8_t>(compression);
    out[21] = static_cast<std::uint8_t>(entries);
    out[22] = static_cast<std::uint8_t>(ranges);
    std::vector<Bytes> packed;
    std::vector<std::size_t> firstSteps;
    for (std::size_t b = 0; b < entries; ++b) {
        const std::size_t from = steps * b / entries, to = steps * (b + 1) / entries;
        Bytes raw;
        for (std::size_t s = from; s < to; ++s)
            raw.insert(raw.end(), stepData[s].begin(), stepData[s].end());
        Bytes z;
        if (compression == 1) {
            z.resize(ZSTD_compressBound(raw.size()));
            z.resize(ZSTD_compress(z.data(), z.size(), raw.data(), raw.size(), 3));
        } else {
            uLongf n = compressBound(static_cast<uLong>(raw.size()));
            z.resize(n);
            compress2(z.data(), &n, raw.data(), static_cast<uLong>(raw.size()), 6);
            z.resize(n);
        }
        firstSteps.push_back(from);
        packed.push_back(z);
    }
    auto put = [&out](std::size_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    for (std::size_t b = 0; b < entries; ++b) {
        put(firstSteps[b], 4);
        put(packed[b].size(), 4);
    }
    if (sparse) {
        put(0, 3);
        put(200, 3);
        put(300, 3);
        put(channels - 200, 3);
    }
    out.resize(dataOffset, 0);
    if (compression == 0)
        for (const Bytes& s : stepData)
            out.insert(out.end(), s.begin(), s.end());
    for (const Bytes& z : packed)
        out.insert(out.end(), z.begin(), z.end());
    return out;
}

void animations()
{
    std::vector<Frame> frames;
    for (int i = 0; i < 3; ++i)
        frames.push_back(Frame{pattern(i), static_cast<std::uint16_t>(40 * (i + 1))});
    const Sequence three(frames);
    const Sequence one({Frame{pattern(7), 65535}});
    write("ledseq", "three-frames", bytes(LedseqFormat::toBytes(three)));
    write("ledseq", "one-frame-longest", bytes(LedseqFormat::toBytes(one)));
    Bytes cut = bytes(LedseqFormat::toBytes(three));
    cut.pop_back();
    write("ledseq", "cut-short", cut);
    write("ledseq", "header-only", Bytes(cut.begin(), cut.begin() + 12));
    // Version 2: the song's path before the frames.
    Sequence withSong = three;
    withSong.setSoundPath(QStringLiteral("music/Lied f\u00fcr dich.ogg"));
    write("ledseq", "version-2-song", bytes(LedseqFormat::toBytes(withSong)));
    Sequence oneWithSong = one;
    oneWithSong.setSoundPath(QStringLiteral("s.mp3"));
    const Bytes songCut = bytes(LedseqFormat::toBytes(oneWithSong));
    write("ledseq", "version-2-path-cut", Bytes(songCut.begin(), songCut.begin() + 16));
    // Version 3: sections for the song, a corrected beat grid, markers and the frames.
    Sequence marked = withSong;
    marked.setBeatGrid({370.5, 870.25, 1370});
    marked.setMarkers({{0, QStringLiteral("Intro")}, {40, QStringLiteral("Drop f\u00fcr dich")}});
    const Bytes tagged = bytes(LedseqFormat::toBytes(marked));
    write("ledseq", "version-3-sections", tagged);
    Sequence gridOnly = one;
    gridOnly.setBeatGrid({0.001, 500});
    write("ledseq", "version-3-grid", bytes(LedseqFormat::toBytes(gridOnly)));
    // A section of a later version before the frames, which a reader skips.
    Bytes later(tagged.begin(), tagged.begin() + 12);
    for (const char c : std::string("NEXT\x03\0\0\0abc", 11))
        later.push_back(static_cast<std::uint8_t>(c));
    later.insert(later.end(), tagged.begin() + 12, tagged.end());
    write("ledseq", "version-3-later-section", later);
    write("ledseq", "version-3-cut", Bytes(tagged.begin(), tagged.begin() + 40));

    write("fseq", "three-frames", bytes(FseqFormat::toBytes(three, 42)));
    Bytes head = bytes(FseqFormat::toBytes(one, 1));
    write("fseq", "header-only", Bytes(head.begin(), head.begin() + 32));

    // Frames pasted as text: as the program copies them, with CRLF ends, and edges.
    const QByteArray lines = FrameClipboard::toText(frames);
    write("frame_text", "three-frames", bytes(lines));
    QByteArray crlf = lines;
    crlf.replace("\n", "\r\n");
    write("frame_text", "three-frames-crlf", bytes(crlf + "\r\n"));
    write("frame_text", "one-frame-longest", bytes(FrameClipboard::toText(one.frames()).trimmed()));
    write("frame_text", "wrong-length", bytes(lines.left(lines.indexOf('\n') - 1)));
    write("frame_text", "duration-zero", text("0 " + std::string(CubeBytes, '1')));

    const Bytes plain = bytes(FseqFormat::toBytes(three, 42));
    write("fseq", "zstd-two-blocks", reshapedFseq(plain, 1, 2, false));
    write("fseq", "zlib-three-blocks", reshapedFseq(plain, 2, 3, false));
    write("fseq", "sparse-ranges", reshapedFseq(plain, 0, 0, true));
    write("fseq", "sparse-zstd", reshapedFseq(plain, 1, 1, true));
    Bytes v1(plain.begin(), plain.begin() + 28);
    v1[4] = 28;
    v1[5] = 0;
    v1[7] = 1;
    v1[8] = 28;
    v1.insert(v1.end(), plain.begin() + (plain[4] | plain[5] << 8), plain.end());
    write("fseq", "version-1", v1);
    // Version 1 keeps its universes where version 2 keeps compression and sparse ranges.
    v1[20] = 2;
    v1[21] = 0;
    v1[22] = 510 & 0xff;
    v1[23] = 510 >> 8;
    write("fseq", "version-1-universes-of-510", v1);
    // The song in the "mf" variable header, uncompressed and in zstd blocks.
    Sequence song = three;
    song.setSoundPath(QStringLiteral("/home/show/Lied f\u00fcr dich.mp3"));
    write("fseq", "media-file", bytes(FseqFormat::toBytes(song, 42)));
    write("fseq", "media-file-zstd", bytes(FseqFormat::toBytes(song, 42, FseqOptions{.zstd = true})));
    // The channel map the file carries in its own variable header.
    ChannelMap::Map rgb;
    rgb.channelsPerLed = 3;
    rgb.startChannel = 10;
    rgb.setOrderText("fbl-YXz");
    write("fseq", "map-rgb-start-10",
          bytes(FseqFormat::toBytes(three, 42, FseqOptions{.map = rgb})));
    write("fseq", "map-rgb-start-10-zstd",
          bytes(FseqFormat::toBytes(three, 42, FseqOptions{.zstd = true, .map = rgb})));
}

// One seed per effect with every parameter at its default, and a few edges: the text effect's
// whole font, numbers at and past their ends, a bad choice, a missing '='.
void effectParameters()
{
    const auto& all = effects::all();
    for (std::size_t i = 0; i < all.size(); ++i) {
        std::string lines(1, static_cast<char>(i));
        for (const effects::ParamSpec& p : all[i]->params())
            lines += (p.key + QLatin1Char('=') + p.valueText(p.defaultValue)).toStdString() + '\n';
        write("effect_params", "defaults-" + all[i]->name().toStdString(), text(lines));
    }
    const auto indexOf = [&](const char* name) {
        std::size_t i = 0;
        while (all[i]->name() != QLatin1String(name))
            ++i;
        return std::string(1, static_cast<char>(i));
    };
    write(
        "effect_params", "text-whole-font",
        text(indexOf("text") +
             "text= !\"#$%&'()*+,-./0123456789:;<=>?@ABCXYZ[\\]^_`abcxyz{|}~\xc3\x84\xc3\x96"
             "\xc3\x9c\xc3\xa4\xc3\xb6\xc3\xbc\xc3\x9f\xe2\x82\xac\xc2\xb0\npath=around\ndepth=8"));
    write("effect_params", "rain-edges", text(indexOf("rain") + "density=64\ndensity=65\n"));
    write("effect_params", "wave-reals",
          text(indexOf("wave") + "amplitude=3.5\nwavelength=1e0\nspeed= 0.125 \n"));
    write("effect_params", "plane-bad-choice", text(indexOf("plane") + "axis=w\nbounce=off"));
    write("effect_params", "fill-no-equals", text(indexOf("fill") + "axis"));
}

// Events for the assembly of frames over several universes (see universe_assembly.cpp).
Bytes universeEvent(std::uint8_t protocol, std::uint8_t universe, std::uint8_t ms,
                    std::size_t length, std::uint8_t level)
{
    Bytes out{protocol, universe, ms, static_cast<std::uint8_t>(length & 0xff),
              static_cast<std::uint8_t>(length >> 8)};
    out.insert(out.end(), length, level);
    return out;
}

void universeStreams()
{
    auto stream = [](std::uint8_t universes, const std::vector<Bytes>& events) {
        Bytes out{static_cast<std::uint8_t>(universes - 1)};
        for (const Bytes& e : events)
            out.insert(out.end(), e.begin(), e.end());
        return out;
    };
    // Three universes of an RGB cube in order, then out of order, over E1.31.
    write("universe_assembly", "e131-three-in-order",
          stream(3, {universeEvent(0, 0, 0, 512, 255), universeEvent(0, 1, 1, 512, 128),
                     universeEvent(0, 2, 1, 512, 0), universeEvent(0, 2, 24, 512, 9),
                     universeEvent(0, 0, 0, 512, 8), universeEvent(0, 1, 0, 512, 7)}));
    // Art-Net with the middle universe lost, the clock running past the wait, a duplicate.
    write("universe_assembly", "artnet-one-missing",
          stream(3, {universeEvent(1, 0, 0, 512, 200), universeEvent(1, 2, 2, 300, 100),
                     universeEvent(3, 0, 30, 0, 0), universeEvent(1, 0, 5, 512, 1),
                     universeEvent(1, 0, 1, 512, 2), universeEvent(1, 9, 1, 10, 3)}));
    // DDP by offset, PUSH on an odd universe; a stale universe after a long silence.
    write("universe_assembly", "ddp-and-stale",
          stream(2, {universeEvent(2, 0, 0, 512, 50), universeEvent(2, 1, 0, 512, 60),
                     universeEvent(0, 0, 255, 512, 1), universeEvent(0, 1, 0, 512, 1),
                     universeEvent(3, 0, 255, 0, 0), universeEvent(0, 0, 255, 512, 4)}));
}

// Captured sound: a header (format and channels, rate, buffer size, effect), then the
// device's blocks (first byte odd) and the program's pulls (even) in pieces of up to 4096.
Bytes deviceBlock(const std::vector<float>& samples)
{
    Bytes piece{1};
    const auto* raw = reinterpret_cast<const std::uint8_t*>(samples.data());
    piece.insert(piece.end(), raw, raw + samples.size() * sizeof(float));
    return piece;
}

Bytes pull(std::size_t askedBytes)
{
    // The target asks seven bytes per byte of the piece.
    return Bytes((askedBytes + 6) / 7, 0);
}

std::vector<float> sineBlock(int channels, int frames, double cycles, float amplitude,
                             int& position)
{
    std::vector<float> out;
    for (int i = 0; i < frames; ++i, ++position)
        for (int c = 0; c < channels; ++c)
            out.push_back(amplitude *
                          static_cast<float>(std::sin(2 * std::numbers::pi * cycles * position)));
    return out;
}

void capturedSound()
{
    const auto header = [](bool asFloat, int channels, int rateIndex, int buffer, int effect) {
        return Bytes{static_cast<std::uint8_t>((asFloat ? 1 : 0) | ((channels - 1) << 1)),
                     static_cast<std::uint8_t>(rateIndex), static_cast<std::uint8_t>(buffer),
                     static_cast<std::uint8_t>(effect)};
    };
    const auto seed = [&](const std::string& name, Bytes head, const std::vector<Bytes>& pieces) {
        const Bytes body = framed(pieces, 4096);
        head.insert(head.end(), body.begin(), body.end());
        write("live_capture", name, head);
    };
    {
        // Stereo float at 44.1 kHz, a tone in blocks of 256 frames pulled as they come.
        std::vector<Bytes> pieces;
        int position = 0;
        for (int b = 0; b < 6; ++b) {
            pieces.push_back(deviceBlock(sineBlock(2, 256, 0.01, 0.5f, position)));
            pieces.push_back(pull(256 * 2 * 4));
        }
        seed("float-stereo-tone", header(true, 2, 2, 63, 1), pieces);
    }
    {
        // Mono 16-bit at 48 kHz: values past full scale, infinities and NaNs from the device.
        std::vector<float> odd;
        int position = 0;
        for (float v : sineBlock(1, 400, 0.05, 1.5f, position))
            odd.push_back(v);
        odd[10] = std::numeric_limits<float>::infinity();
        odd[11] = -std::numeric_limits<float>::infinity();
        odd[12] = std::numeric_limits<float>::quiet_NaN();
        odd[13] = -2.0f;
        std::vector<Bytes> pieces{deviceBlock(odd), pull(400 * 2), deviceBlock(odd), pull(300),
                                  pull(600)};
        seed("int16-mono-out-of-range", header(false, 1, 3, 40, 0), pieces);
    }
    {
        // Eight channels into a small buffer the program pulls from too late: drops.
        std::vector<Bytes> pieces;
        int position = 0;
        for (int b = 0; b < 4; ++b)
            pieces.push_back(deviceBlock(sineBlock(8, 120, 0.002, 0.9f, position)));
        pieces.push_back(pull(4000));
        pieces.push_back(pull(4000));
        seed("eight-channels-dropping", header(true, 8, 0, 0, 5), pieces);
    }
    {
        // Float NaNs straight through to the analysis.
        std::vector<float> nan(512 * 2, std::numeric_limits<float>::quiet_NaN());
        seed("float-nan", header(true, 2, 4, 63, 2),
             {deviceBlock(std::vector<float>(nan.begin(), nan.begin() + 512)), pull(2048),
              deviceBlock(std::vector<float>(nan.begin(), nan.begin() + 512)), pull(2048)});
    }
}

// Capture devices' names, NUL-separated; the first two are the default input and output.
void captureDevices()
{
    const auto names = [](std::initializer_list<std::string_view> list) {
        Bytes out;
        bool first = true;
        for (std::string_view n : list) {
            if (!first)
                out.push_back(0);
            first = false;
            out.insert(out.end(), n.begin(), n.end());
        }
        return out;
    };
    write("capture_devices", "pulse-desk",
          names({"Built-in Microphone", "Desk Speakers", "Monitor of Desk Speakers",
                 "Built-in Microphone", "Monitor of Headset"}));
    write("capture_devices", "no-defaults",
          names({"", "", "Monitor of ", "Line In", "Monitor of Monitor of "}));
    write("capture_devices", "odd-names",
          names({"Mic\nTwo", "Out\u2028", "Monitor of Out\u2028", "Mic\nTwo\t\x7f",
                 "\xe2\x80\xa8\xff\xfe Unicode"}));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_seeds CORPUS_DIR\n");
        return 1;
    }
    g_root = argv[1];
    projectFiles();
    linkReplies();
    boardStreams();
    id3Tags();
    lightPackets();
    animations();
    effectParameters();
    universeStreams();
    capturedSound();
    captureDevices();
    return 0;
}
