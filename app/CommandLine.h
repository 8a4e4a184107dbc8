#pragma once

#include <QString>
#include <QStringList>

// What the program was asked to do on its command line. --help and --version are answered
// before any window system is touched, so they work on a machine without a display.
struct CommandLine
{
    enum class Action
    {
        Run,
        Help,
        Version,
        Error
    };
    Action action = Action::Run;
    QString file;  // Run: the pattern file to open at start-up, or empty
    QString error; // Error: one line saying what is wrong
};

// `args` without the program's own name. Qt's own options (-platform and the like) must have
// been taken out already, as QApplication does; only --help and --version are looked for
// before that, wherever they stand.
CommandLine parseCommandLine(const QStringList& args);
bool asksForHelpOrVersion(int argc, const char* const* argv, CommandLine& result);

QString usageText();
QString versionText(const QString& audioLayer);
