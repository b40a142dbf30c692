#pragma once

#include <QString>
#include <QStringList>

namespace quenlix {

// What the window's command line (`quenlix [FILE...]`) asks for.
struct WindowCommandLine {
    enum class Action { OpenWindow, ShowHelp, ShowVersion, UsageError };

    Action action = Action::OpenWindow;
    // The files for the list, in the given order, as full paths like the Add dialog gives them.
    QStringList files;
    // What is wrong, for a usage error.
    QString problem;
};

// The arguments after the program's name, read in order; relative paths are taken from
// currentFolder. Help and version end the reading, as does the first unknown option.
WindowCommandLine parseWindowCommandLine(const QStringList& arguments,
                                         const QString& currentFolder);

// The text of `quenlix --help`.
extern const char kWindowHelp[];

}  // namespace quenlix
