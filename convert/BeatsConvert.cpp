/*
 * Carries out the converter's beat command, from recognising it on the command line to printing
 * the tempo and beat times. The caller asks wanted first and then hands the same arguments to run,
 * which checks them strictly, starts the audio layer without a device, has the sound analysed and
 * unloads the layer before it reports. Results go to standard output and errors to standard error,
 * so a script can read the beats unmixed.
 */
#include "BeatsConvert.h"

#include "AudioLibrary.h"
#include "SoundAnalysis.h"

#include <QFile>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace BeatsConvert {

namespace {

// These become the program's exit status, because main returns the result of run unchanged.
enum ExitCode
{
    Done = 0,
    BadArguments = 1,
    Failed = 2
};

int refuseArguments(const char* why)
{
    std::fprintf(stderr, "vellmoor-convert: %s\n", why);
    std::fprintf(stderr, "Try 'vellmoor-convert --help'.\n");
    return BadArguments;
}

int fail(const QString& why)
{
    std::fprintf(stderr, "vellmoor-convert: %s\n", why.toUtf8().constData());
    return Failed;
}

// Starts the layer without sound output: decoding needs no device.
bool startLayer()
{
    using namespace AudioLib;
    // The order matters: each step needs the one before it, and && stops at the first that fails.
    return LoadAudioLibrary({}) && HasSoundLaneCalls() && BASS_Init(0, 44100, 0, nullptr, nullptr);
}

} // namespace

// Looks for help in a pass of its own, so that it wins wherever it stands: "--beats -h" is left to
// the converter.
bool wanted(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        // Help is the converter's, for every kind of command.
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return false;
    }
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--beats") == 0)
            return true;
    }
    return false;
}

QString usage()
{
    return QStringLiteral(
        "\n"
        "Beats, for light shows made to music:\n"
        "  vellmoor-convert --beats SOUND\n"
        "prints \"tempo: X BPM\" (one decimal place) and then each beat's time in whole\n"
        "milliseconds from the start of SOUND (wav, mp3 or ogg), one per line; a sound without\n"
        "a steady beat prints \"tempo: none (no steady beat)\" and no beats. An unreadable sound\n"
        "or a missing audio layer exits with 2 and one line saying which.\n");
}

int run(int argc, char** argv)
{
    // Stricter than wanted, which finds --beats anywhere: "song.mp3 --beats" gets here and is
    // refused. The count of 3 includes the program's name.
    if (argc != 3 || std::strcmp(argv[1], "--beats") != 0)
        return refuseArguments("--beats takes one sound file and nothing else");
    const QString name = QString::fromLocal8Bit(argv[2]);
    if (!startLayer())
        return fail(QStringLiteral("the audio layer %1 was not found or is too old, so no sound "
                                   "can be read")
                        .arg(QStringLiteral(VELLMOOR_AUDIO_LIBRARY_NAME)));
    const vellmoor::beats::SoundAnalysis a =
        vellmoor::beats::analyseSound(QFile::encodeName(name).toStdString(), 0.01);
    // Done before the result is looked at, so that every return below leaves the layer unloaded.
    AudioLib::UnloadAudioLibrary();
    if (a.status != vellmoor::beats::DecodeStatus::Ok)
        return fail(QStringLiteral("Cannot read %1: it is no sound the audio layer can decode")
                        .arg(name));
    // No steady beat is a valid answer and not an error, so the exit status is 0.
    if (!a.beats.confident) {
        std::printf("tempo: none (no steady beat)\n");
        return Done;
    }
    std::printf("tempo: %.1f BPM\n", a.beats.bpm);
    for (const double ms : a.beats.beatsMs)
        std::printf("%lld\n", static_cast<long long>(std::llround(ms)));
    // Standard output is buffered, so a full disk may show only at the flush; without this check a
    // cut-off list would exit with 0.
    return std::fflush(stdout) == 0 ? Done : fail(QStringLiteral("cannot write the beats"));
}

} // namespace BeatsConvert
