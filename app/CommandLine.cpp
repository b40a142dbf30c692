/*
 * Sorts the window's arguments into files and options in one pass from left to right. File
 * arguments become full paths in the result, while help, version and an unknown option leave the
 * pass at once through answer(), whose result carries no files. Whether a file exists plays no
 * part.
 */
#include "CommandLine.h"

#include <QDir>
#include <utility>

namespace quenlix {

const char kWindowHelp[] = R"(Usage: quenlix [OPTION]... [FILE]...

Opens the window that converts SPE spectrum files into tab-separated text
tables. Each FILE is added to the window's file list, in the given order, as
the Add button adds it; nothing is converted until START is pressed. A FILE
that does not exist is listed all the same; START reports it.

Options:
  -h, --help         show this text and exit.
  -V, --version      show the version and exit.
  --                 take every later argument as a FILE.

The window also takes the options of the Qt toolkit, for example
-platform NAME.
)";

namespace {

using Action = WindowCommandLine::Action;

// A full, clean path in the platform's notation, as the Add dialog returns it. Links are kept
// as given: the list shows the name the user chose.
QString fullPath(const QString& argument, const QString& currentFolder) {
    // An absolute argument ignores currentFolder. From "/data/a", "../x.spe" first becomes
    // "/data/a/../x.spe" and then "/data/x.spe".
    return QDir::toNativeSeparators(
        QDir::cleanPath(QDir(currentFolder).absoluteFilePath(argument)));
}

// A lone "-" is too short to be an option and so counts as a file name.
bool isOption(const QString& argument) {
    return argument.size() > 1 && argument.startsWith(QLatin1Char('-'));
}

WindowCommandLine answer(Action action, QString problem = {}) {
    WindowCommandLine commandLine;
    commandLine.action = action;
    commandLine.problem = std::move(problem);
    return commandLine;
}

}  // namespace

WindowCommandLine parseWindowCommandLine(const QStringList& arguments,
                                         const QString& currentFolder) {
    WindowCommandLine commandLine;
    bool onlyFiles = false;
    for (const QString& argument : arguments) {
        if (argument.isEmpty()) {
            continue;  // names no file
        }
        // Once "--" was read, even "-h" or a second "--" is taken as a file.
        if (onlyFiles || !isOption(argument)) {
            commandLine.files.append(fullPath(argument, currentFolder));
        } else if (argument == QLatin1String("--")) {
            onlyFiles = true;
        } else if (argument == QLatin1String("-h") || argument == QLatin1String("--help")) {
            // Later arguments are not looked at: "a.spe -h --bad" shows the help and reports no
            // error.
            return answer(Action::ShowHelp);
        } else if (argument == QLatin1String("-V") || argument == QLatin1String("--version")) {
            return answer(Action::ShowVersion);
        } else {
            return answer(Action::UsageError, QStringLiteral("unknown option '%1'").arg(argument));
        }
    }
    return commandLine;
}

}  // namespace quenlix
