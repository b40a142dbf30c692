#include <QApplication>
#include <QDir>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <memory>

#include "CommandLine.h"
#include "ParentConsole.h"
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

// What the program says instead of opening the window: help and version for standard output, a
// usage error for standard error.
struct Answer {
    QString text;
    bool isError;
    int exitStatus;
};

Answer answerFor(const quenlix::WindowCommandLine& commandLine) {
    using Action = quenlix::WindowCommandLine::Action;
    switch (commandLine.action) {
        case Action::ShowHelp:
            return {QString::fromUtf8(quenlix::kWindowHelp), false, 0};
        case Action::ShowVersion:
            return {QStringLiteral("quenlix %1\n").arg(QString::fromUtf8(quenlix::kVersion)), false,
                    0};
        case Action::UsageError:
            return {QStringLiteral("quenlix: %1 (try 'quenlix --help')\n").arg(commandLine.problem),
                    true, 2};
        case Action::OpenWindow:
            break;
    }
    return {QString(), false, 0};
}

// False where the stream leads nowhere: the Windows program started from the Start menu or
// Explorer has no console to write to.
bool tellOnConsole(const Answer& answer) {
    std::FILE* stream = answer.isError ? stderr : stdout;
    if (!quenlix::streamReachesUser(stream)) {
        return false;
    }
    std::fputs(answer.text.toLocal8Bit().constData(), stream);
    return true;
}

void tellInBox(const Answer& answer) {
    quenlix::QtDialogs dialogs;
    const QString text = answer.text.trimmed();
    if (answer.isError) {
        dialogs.showErrorBox(nullptr, text);
    } else {
        dialogs.showMessage(nullptr, text, quenlix::kApplicationTitle);
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    using Action = quenlix::WindowCommandLine::Action;
    // Help and version are answered before the toolkit starts, so they need no display, unless
    // there is no console to answer on. Other problems wait: an option may be one of the
    // toolkit's own.
    const auto early =
        quenlix::parseWindowCommandLine(argumentsAfterProgram(argc, argv), QDir::currentPath());
    if ((early.action == Action::ShowHelp || early.action == Action::ShowVersion) &&
        tellOnConsole(answerFor(early))) {
        return 0;
    }

    // Ctrl+C, a kill or the end of the session leave no named temporary table behind.
    quenlix::removeTemporaryTablesOnSignals();
    QApplication application(argc, argv);
    quenlix::setUpApplication();
    // The toolkit has taken its own options out of the arguments by now.
    const auto commandLine =
        quenlix::parseWindowCommandLine(QCoreApplication::arguments().mid(1), QDir::currentPath());
    if (commandLine.action != Action::OpenWindow) {
        const Answer answer = answerFor(commandLine);
        if (!tellOnConsole(answer)) {
            tellInBox(answer);
        }
        return answer.exitStatus;
    }
    const auto Form1 = quenlix::createMainWindow(std::make_unique<quenlix::QtDialogs>());
    Form1->appendEntries(commandLine.files);
    Form1->show();
    return QApplication::exec();
}
