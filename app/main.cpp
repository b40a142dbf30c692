#include <QApplication>
#include <QDir>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <memory>

#include "CommandLine.h"
#include "ProgramInfo.h"
#include "QtDialogs.h"
#include "Startup.h"
#include "batch/Batch.h"

namespace {

QStringList argumentsAfterProgram(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    return arguments;
}

// Help, version and usage errors go to the terminal, and the window stays closed.
int answerWithoutWindow(const quenlix::WindowCommandLine& commandLine) {
    using Action = quenlix::WindowCommandLine::Action;
    switch (commandLine.action) {
        case Action::ShowHelp:
            std::fputs(quenlix::kWindowHelp, stdout);
            return 0;
        case Action::ShowVersion:
            std::printf("quenlix %s\n", quenlix::kVersion);
            return 0;
        case Action::UsageError:
            std::fprintf(stderr, "quenlix: %s (try 'quenlix --help')\n",
                         commandLine.problem.toLocal8Bit().constData());
            return 2;
        case Action::OpenWindow:
            break;
    }
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    using Action = quenlix::WindowCommandLine::Action;
    // Help and version are answered before the toolkit starts, so they need no display. Other
    // problems wait: an option may be one of the toolkit's own.
    const auto early =
        quenlix::parseWindowCommandLine(argumentsAfterProgram(argc, argv), QDir::currentPath());
    if (early.action == Action::ShowHelp || early.action == Action::ShowVersion) {
        return answerWithoutWindow(early);
    }

    // Ctrl+C, a kill or the end of the session leave no named temporary table behind.
    quenlix::removeTemporaryTablesOnSignals();
    QApplication application(argc, argv);
    quenlix::setUpApplication();
    // The toolkit has taken its own options out of the arguments by now.
    const auto commandLine =
        quenlix::parseWindowCommandLine(QCoreApplication::arguments().mid(1), QDir::currentPath());
    if (commandLine.action != Action::OpenWindow) {
        return answerWithoutWindow(commandLine);
    }
    const auto Form1 = quenlix::createMainWindow(std::make_unique<quenlix::QtDialogs>());
    Form1->appendEntries(commandLine.files);
    Form1->show();
    return QApplication::exec();
}
