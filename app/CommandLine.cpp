#include "CommandLine.h"

#include "AppSettings.h"

namespace {

bool isHelp(const QString& arg)
{
    return arg == QLatin1String("--help") || arg == QLatin1String("-h");
}

bool isVersion(const QString& arg)
{
    return arg == QLatin1String("--version") || arg == QLatin1String("-v");
}

CommandLine failure(const QString& why)
{
    CommandLine result;
    result.action = CommandLine::Action::Error;
    result.error = why;
    return result;
}

} // namespace

CommandLine parseCommandLine(const QStringList& args)
{
    CommandLine result;
    bool optionsEnded = false;
    for (const QString& arg : args) {
        if (!optionsEnded && arg == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && (isHelp(arg) || isVersion(arg))) {
            CommandLine answer;
            answer.action = isHelp(arg) ? CommandLine::Action::Help : CommandLine::Action::Version;
            return answer;
        }
        if (!optionsEnded && arg.startsWith(QLatin1Char('-')) && arg != QLatin1String("-"))
            return failure(QStringLiteral("unknown option: %1").arg(arg));
        if (!result.file.isEmpty())
            return failure(QStringLiteral("only one file can be opened: %1").arg(arg));
        result.file = arg;
    }
    return result;
}

bool asksForHelpOrVersion(int argc, const char* const* argv, CommandLine& result)
{
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("--"))
            return false;
        if (isHelp(arg) || isVersion(arg)) {
            result.action = isHelp(arg) ? CommandLine::Action::Help : CommandLine::Action::Version;
            return true;
        }
    }
    return false;
}

QString usageText()
{
    return QStringLiteral(
        "usage: vellmoor [FILE]\n"
        "       vellmoor --help | --version\n"
        "\n"
        "Editor and live controller for an 8x8x8 LED cube.\n"
        "\n"
        "  FILE           a pattern file (.ledp) to open at start-up\n"
        "  -h, --help     print this text and exit\n"
        "  -v, --version  print the version and the audio layer in use, and exit\n");
}

QString versionText(const QString& audioLayer)
{
    return QStringLiteral("Vellmoor %1 (%2)\naudio layer: %3\n")
        .arg(QStringLiteral(VELLMOOR_VERSION), AppVersion,
             audioLayer.isEmpty() ? QStringLiteral("not found") : audioLayer);
}
