/*
 * Mixes the playing streams into one output and answers questions about what the listener hears at
 * this moment. The output calls back for samples; that render passes the block through the streams
 * and advances the clock from which queries work out the heard frame. A handle leads into one of
 * two maps: played streams, used under the engine's lock, and decode streams, looked up under it
 * but read under their own. Whatever holds the engine's lock delays the render, so opening files,
 * destroying a played stream and computing the spectrum happen outside it.
 */
#include "engine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace vellmoor::audio {

namespace {

// Handles stay unique across restarts of the layer, so a handle kept from before a restart
// never names a new stream.
uint32_t nextHandle()
{
    static std::atomic<uint32_t> counter{0x10000};
    uint32_t handle = 0;
    // 0 is openStream's failure result and kError that of the queries, so neither may name a
    // stream. Both kinds of stream draw from this counter, which lets freeStream try one map and
    // then the other.
    do {
        handle = counter.fetch_add(1);
    } while (handle == 0 || handle == kError);
    return handle;
}

} // namespace

std::unique_ptr<Engine> Engine::create(OutputChoice choice, int rate)
{
    std::unique_ptr<Engine> engine(new Engine());
    if (choice == OutputChoice::DeviceOrSilent) {
        // The output is given a raw pointer to the engine for its callbacks, so the engine has to
        // outlive it.
        engine->output_ = openDeviceOutput(rate, &Engine::render, engine.get());
    }
    if (!engine->output_) {
        engine->output_ = openSilentSink(rate, &Engine::render, engine.get());
    }
    // Filled in before start, because render advances this clock and heard positions are computed
    // from it. The rate is the one the output reports, not the one asked for.
    engine->clock_.rate = engine->output_->rate();
    engine->clock_.latencyFrames = engine->output_->latencyFrames();
    engine->clock_.lastRenderNs = steadyNowNs();
    engine->output_->start();
    return engine;
}

Engine::~Engine()
{
    // Stop rendering before the streams it reads go away.
    output_.reset();
    streams_.clear();
}

void Engine::render(void* user, float* out, int frames, int64_t startNs)
{
    auto* self = static_cast<Engine*>(user);
    std::fill(out, out + static_cast<ptrdiff_t>(frames) * kOutputChannels, 0.0f);
    std::lock_guard lock(self->mutex_);
    // The device frame number of this block's first sample. The counter moves on after the loop,
    // so all streams get the same number.
    const int64_t first = self->clock_.handedFrames;
    for (auto& [handle, stream] : self->streams_) {
        stream->renderLocked(out, frames, first);
    }
    self->clock_.handedFrames += frames;
    self->clock_.lastRenderNs = startNs;
    // Frames before this one have left the device's buffer: with 10000 handed over and a latency
    // of 2048, that is frame 7952.
    const int64_t oldestHeld = self->clock_.handedFrames - self->clock_.latencyFrames;
    for (auto& [handle, stream] : self->streams_) {
        stream->settleLocked(oldestHeld);
    }
    for (int i = 0; i < frames * kOutputChannels; ++i) {
        out[i] = std::clamp(out[i], -1.0f, 1.0f);
    }
}

uint32_t Engine::openStream(const char* path, uint32_t flags)
{
    if (path == nullptr) {
        return 0;
    }
    if ((flags & kStreamDecode) != 0) {
        // Opening decodes a first batch, so it is done before taking the lock; only the insertion
        // into the map needs it.
        std::shared_ptr<DecodeStream> decoder = DecodeStream::open(path);
        if (!decoder) {
            return 0;
        }
        const uint32_t handle = nextHandle();
        std::lock_guard lock(mutex_);
        decoders_.emplace(handle, std::move(decoder));
        return handle;
    }
    // The stream is given the engine's own mutex, so its state and the clock are guarded together.
    auto stream = Stream::open(path, mutex_, output_->rate());
    if (!stream) {
        return 0;
    }
    const uint32_t handle = nextHandle();
    std::lock_guard lock(mutex_);
    streams_.emplace(handle, std::move(stream));
    return handle;
}

bool Engine::freeStream(uint32_t handle)
{
    std::unique_ptr<Stream> doomed;
    {
        std::lock_guard lock(mutex_);
        // Only the map's reference goes here. A reader that got its own from findDecoder can
        // finish, and the last owner destroys the stream.
        if (decoders_.erase(handle) != 0) {
            return true;
        }
        auto it = streams_.find(handle);
        if (it == streams_.end()) {
            return false;
        }
        doomed = std::move(it->second);
        streams_.erase(it);
    }
    // Joins the decoder thread, which needs the lock, so this happens outside it.
    doomed.reset();
    return true;
}

Stream* Engine::findLocked(uint32_t handle)
{
    auto it = streams_.find(handle);
    return it == streams_.end() ? nullptr : it->second.get();
}

bool Engine::play(uint32_t handle, bool restart)
{
    std::lock_guard lock(mutex_);
    Stream* stream = findLocked(handle);
    if (stream == nullptr) {
        return false;
    }
    // Starting is tied to the next device frame to be rendered, while stop uses the frame heard
    // now, since buffered audio has not reached the listener yet.
    stream->playLocked(restart, clock_.handedFrames);
    return true;
}

bool Engine::stop(uint32_t handle)
{
    std::lock_guard lock(mutex_);
    Stream* stream = findLocked(handle);
    if (stream == nullptr) {
        return false;
    }
    stream->stopLocked(heardDeviceFrame(clock_, steadyNowNs()));
    return true;
}

// Null for an unknown handle, a decode stream or a stream that is not sounding; heardFrame is
// written only when a stream is returned. The caller holds mutex_ and keeps it while using the
// pointer, because freeStream on another thread could otherwise destroy the stream.
Stream* Engine::audibleLocked(uint32_t handle, double& heardFrame)
{
    Stream* stream = findLocked(handle);
    if (stream == nullptr) {
        return nullptr;
    }
    const int64_t heardDevice = heardDeviceFrame(clock_, steadyNowNs());
    if (!stream->audibleLocked(heardDevice)) {
        return nullptr;
    }
    heardFrame = stream->heardFrameLocked(heardDevice);
    return stream;
}

uint32_t Engine::level(uint32_t handle)
{
    std::lock_guard lock(mutex_);
    double heard = 0.0;
    Stream* stream = audibleLocked(handle, heard);
    if (stream == nullptr) {
        return kError;
    }
    // Counted in the file's frames, not the device's: 20 ms at 44100 Hz is 882 frames, ending just
    // before the heard one.
    const int frames = static_cast<int>(std::lround(stream->rate() * kLevelWindowMs / 1000.0));
    const auto end = static_cast<int64_t>(std::floor(heard));
    return levelWord(peakOver(stream->historyLocked(), end, frames));
}

uint32_t Engine::data(uint32_t handle, void* buffer, uint32_t request)
{
    if (buffer == nullptr) {
        return kError;
    }
    // For a decode stream this call consumes samples and moves its position; for a played one it
    // only looks at the history.
    if (const auto decoder = findDecoder(handle)) {
        return decodeData(*decoder, buffer, request);
    }
    if (request != kFft512Request) {
        return kError;
    }
    // The window and the channel count are copied under the lock, so the transform neither delays
    // the render nor touches a stream that may have been freed meanwhile.
    std::array<float, kFftSize> mono{};
    int channels = 0;
    {
        std::lock_guard lock(mutex_);
        double heard = 0.0;
        Stream* stream = audibleLocked(handle, heard);
        if (stream == nullptr) {
            return kError;
        }
        const auto end = static_cast<int64_t>(std::floor(heard));
        monoWindow(stream->historyLocked(), end, mono.data(), kFftSize);
        channels = stream->channels();
    }
    std::array<float, kFftBins> magnitudes{};
    {
        // Callers share one spectrum_ and take turns at it; its separate lock keeps the render out
        // of that wait.
        std::lock_guard lock(spectrumMutex_);
        spectrum_.compute(mono.data(), magnitudes.data());
    }
    std::memcpy(buffer, magnitudes.data(), sizeof magnitudes);
    // The size of the window as 16-bit samples, not of what was written: a stereo stream returns
    // kFftSize times 4, while buffer receives kFftBins floats.
    return static_cast<uint32_t>(kFftSize * channels) * kBytesPerSample;
}

const char* Engine::tags(uint32_t handle, uint32_t type)
{
    if (type != kTagId3v1) {
        return nullptr;
    }
    if (const auto decoder = findDecoder(handle)) {
        // Points into the stream's own tag block, so it is valid only until the handle is freed.
        return decoder->id3v1();
    }
    std::lock_guard lock(mutex_);
    Stream* stream = findLocked(handle);
    return stream == nullptr ? nullptr : stream->id3v1();
}

// Copies the shared pointer under the lock and lets go of it, so the caller can decode for as long
// as it needs without holding up the render.
std::shared_ptr<DecodeStream> Engine::findDecoder(uint32_t handle)
{
    std::lock_guard lock(mutex_);
    auto it = decoders_.find(handle);
    return it == decoders_.end() ? nullptr : it->second;
}

uint32_t Engine::decodeData(DecodeStream& stream, void* buffer, uint32_t request)
{
    const bool asFloat = (request & kDataFloat) != 0;
    // The rest of the request is the byte count: 0x40001000 asks for 4096 bytes of floats, which
    // is 512 stereo frames.
    const uint32_t bytes = request & ~kDataFloat;
    // Any other flag (the FFT requests among them) asks for something a decode stream lacks.
    if ((bytes & 0xF0000000u) != 0) {
        return kError;
    }
    const int channels = stream.channels();
    const uint32_t sampleBytes = asFloat ? sizeof(float) : kBytesPerSample;
    // Rounds down to whole frames: 1002 bytes of 16-bit stereo make 250 frames, and the call
    // returns 1000.
    const int64_t frames = bytes / (sampleBytes * static_cast<uint32_t>(channels));
    if (asFloat) {
        const int64_t got = stream.read(static_cast<float*>(buffer), frames);
        return static_cast<uint32_t>(got * channels) * sampleBytes;
    }
    // 16-bit samples through a float buffer of a bounded size.
    constexpr int64_t kChunkFrames = 4096;
    std::vector<float> chunk(static_cast<size_t>(std::min(frames, kChunkFrames) * channels));
    auto* out = static_cast<int16_t*>(buffer);
    int64_t done = 0;
    // A request for 10000 frames goes through as 4096, 4096 and 1808. A short read does not end
    // the loop, an empty one does.
    while (done < frames) {
        const int64_t got = stream.read(chunk.data(), std::min(frames - done, kChunkFrames));
        for (int64_t i = 0; i < got * channels; ++i) {
            // Scaling by 32767 keeps 1.0 inside int16_t, where 32768 would not fit; -1.0 becomes
            // -32767.
            const float scaled = std::clamp(chunk[static_cast<size_t>(i)], -1.0f, 1.0f) * 32767.0f;
            *out++ = static_cast<int16_t>(std::lround(scaled));
        }
        done += got;
        if (got == 0) {
            break;
        }
    }
    return static_cast<uint32_t>(done * channels) * sampleBytes;
}

bool Engine::info(uint32_t handle, ChannelInfo& out)
{
    if (const auto decoder = findDecoder(handle)) {
        out = {static_cast<uint32_t>(decoder->rate()), static_cast<uint32_t>(decoder->channels()),
               kStreamDecode};
        return true;
    }
    std::lock_guard lock(mutex_);
    Stream* stream = findLocked(handle);
    if (stream == nullptr) {
        return false;
    }
    out = {static_cast<uint32_t>(stream->rate()), static_cast<uint32_t>(stream->channels()), 0};
    return true;
}

uint64_t Engine::length(uint32_t handle, uint32_t mode)
{
    if (mode != kPosByte) {
        return kQwordError;
    }
    if (const auto decoder = findDecoder(handle)) {
        // Bytes count as 16-bit samples even when the caller reads floats: 44100 stereo frames are
        // 176400 bytes.
        return static_cast<uint64_t>(decoder->lengthFrames()) *
               static_cast<uint64_t>(decoder->channels()) * kBytesPerSample;
    }
    std::lock_guard lock(mutex_);
    Stream* stream = findLocked(handle);
    if (stream == nullptr) {
        return kQwordError;
    }
    return static_cast<uint64_t>(stream->lengthFramesLocked()) *
           static_cast<uint64_t>(stream->channels()) * kBytesPerSample;
}

uint64_t Engine::position(uint32_t handle, uint32_t mode)
{
    if (mode != kPosByte) {
        return kQwordError;
    }
    if (const auto decoder = findDecoder(handle)) {
        return static_cast<uint64_t>(decoder->position()) *
               static_cast<uint64_t>(decoder->channels()) * kBytesPerSample;
    }
    std::lock_guard lock(mutex_);
    Stream* stream = findLocked(handle);
    if (stream == nullptr) {
        return kQwordError;
    }
    const double heard = stream->heardFrameLocked(heardDeviceFrame(clock_, steadyNowNs()));
    // Held at 0 before the cast, since a negative value has no place in an unsigned position.
    const auto frame = static_cast<uint64_t>(std::max(0.0, std::floor(heard)));
    return frame * static_cast<uint64_t>(stream->channels()) * kBytesPerSample;
}

bool Engine::setPosition(uint32_t handle, uint64_t pos, uint32_t mode)
{
    if (mode != kPosByte) {
        return false;
    }
    if (const auto decoder = findDecoder(handle)) {
        const uint64_t frameBytes = static_cast<uint64_t>(decoder->channels()) * kBytesPerSample;
        // A position inside a frame rounds down: byte 1003 in stereo is frame 250. A frame takes
        // at least 2 bytes, so the quotient fits int64_t however large pos is.
        return decoder->seek(static_cast<int64_t>(pos / frameBytes));
    }
    std::lock_guard lock(mutex_);
    Stream* stream = findLocked(handle);
    if (stream == nullptr) {
        return false;
    }
    const uint64_t frameBytes = static_cast<uint64_t>(stream->channels()) * kBytesPerSample;
    // Passes the count of rendered frames, as play does: audio already handed to the device is not
    // taken back here.
    return stream->seekLocked(static_cast<int64_t>(pos / frameBytes), clock_.handedFrames);
}

StreamProbe Engine::probe(uint32_t handle)
{
    std::lock_guard lock(mutex_);
    StreamProbe result;
    Stream* stream = findLocked(handle);
    if (stream == nullptr) {
        return result;
    }
    // One clock reading serves both answers, so they describe the same instant.
    const int64_t heardDevice = heardDeviceFrame(clock_, steadyNowNs());
    result.found = true;
    result.audible = stream->audibleLocked(heardDevice);
    result.heardFrame = stream->heardFrameLocked(heardDevice);
    result.decodedFrames = stream->decodedFramesLocked();
    result.rate = stream->rate();
    return result;
}

} // namespace vellmoor::audio
