#include "LiveSource.h"

#include "AudioLibrary.h"

#include <algorithm>

LiveSource::~LiveSource()
{
    stop();
}

QString LiveSource::unavailableReason()
{
    if (!AudioLib::LoadAudioLibrary({}))
        return QStringLiteral("Live sound needs the audio layer (%1), which was not found.")
            .arg(QStringLiteral(VELLMOOR_AUDIO_LIBRARY_NAME));
    const std::string missing = AudioLib::MissingCaptureCalls();
    if (!missing.empty())
        return QStringLiteral("This audio layer cannot record sound: it lacks %1.")
            .arg(QString::fromStdString(missing));
    return {};
}

std::vector<LiveInput> LiveSource::inputs()
{
    std::vector<LiveInput> list;
    if (!unavailableReason().isEmpty())
        return list;
    VA_DEVICEINFO info{};
    // Device 0 reads the list afresh; a hard upper bound keeps a faulty layer from looping.
    for (VA_DWORD i = 0; i < 256 && AudioLib::BASS_RecordGetDeviceInfo(i, &info); ++i) {
        list.push_back(inputFrom(info.name, info.flags));
    }
    return list;
}

LiveInput LiveSource::inputFrom(const char* name, std::uint32_t flags)
{
    LiveInput input;
    input.name = QString::fromUtf8(name ? name : "").left(MaxNameLength);
    for (QChar& c : input.name)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    input.monitor = (flags & VELLMOOR_AUDIO_DEVICE_MONITOR) != 0;
    input.defaultInput = (flags & VELLMOOR_AUDIO_DEVICE_DEFAULT) != 0;
    input.defaultMonitor = (flags & VELLMOOR_AUDIO_DEVICE_DEFAULT_MONITOR) != 0;
    return input;
}

int LiveSource::preferredInput(const std::vector<LiveInput>& inputs)
{
    for (std::size_t i = 0; i < inputs.size(); ++i)
        if (inputs[i].defaultMonitor)
            return static_cast<int>(i);
    for (std::size_t i = 0; i < inputs.size(); ++i)
        if (inputs[i].defaultInput)
            return static_cast<int>(i);
    return inputs.empty() ? -1 : 0;
}

bool LiveSource::start(int index, QString& error)
{
    stop();
    if (const QString reason = unavailableReason(); !reason.isEmpty()) {
        error = reason;
        return false;
    }
    AudioLib::BASS_RecordFree();
    if (!AudioLib::BASS_RecordInit(index)) {
        error = QStringLiteral("That input is no longer there; press Refresh.");
        return false;
    }
    m_handle = AudioLib::BASS_RecordStart(0, 0, VELLMOOR_AUDIO_SAMPLE_FLOAT, nullptr, nullptr);
    VA_CHANNELINFO info{};
    if (m_handle == 0 || !AudioLib::BASS_ChannelGetInfo ||
        !AudioLib::BASS_ChannelGetInfo(m_handle, &info) || info.chans == 0 || info.freq == 0) {
        stop();
        error = QStringLiteral("The input cannot be recorded.");
        return false;
    }
    m_rate = static_cast<int>(info.freq);
    m_channels = static_cast<int>(info.chans);
    return true;
}

void LiveSource::stop()
{
    if (m_handle != 0 && AudioLib::AudioLibHandle)
        AudioLib::BASS_RecordFree();
    m_handle = 0;
}

bool LiveSource::gone() const
{
    return m_handle != 0 &&
           AudioLib::BASS_ChannelIsActive(m_handle) == VELLMOOR_AUDIO_ACTIVE_STOPPED;
}

int LiveSource::pull(std::vector<float>& samples)
{
    if (m_handle == 0)
        return 0;
    constexpr VA_DWORD ChunkBytes = 16384;
    m_chunk.resize(ChunkBytes / sizeof(float));
    int frames = 0;
    // The layer keeps at most two seconds, so this ends.
    for (;;) {
        const VA_DWORD got = AudioLib::BASS_ChannelGetData(m_handle, m_chunk.data(),
                                                           ChunkBytes | VELLMOOR_AUDIO_DATA_FLOAT);
        if (got == VELLMOOR_AUDIO_ERROR || got == 0)
            break;
        const auto count = static_cast<std::size_t>(got / sizeof(float));
        samples.insert(samples.end(), m_chunk.begin(), m_chunk.begin() + static_cast<long>(count));
        frames += static_cast<int>(count) / m_channels;
        if (got < ChunkBytes)
            break;
    }
    return frames;
}
