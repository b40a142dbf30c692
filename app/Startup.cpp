#include "Startup.h"

#include <QGuiApplication>

#include "ProgramInfo.h"

namespace quenlix {

void setUpApplication() {
    QCoreApplication::setOrganizationName(QString::fromUtf8(kOrganizationName));
    QCoreApplication::setApplicationName(QString::fromUtf8(kApplicationName));
    QCoreApplication::setApplicationVersion(QString::fromUtf8(kVersion));
    // No application display name on purpose: with one set, Qt appends it to every window
    // caption, and the caption must read " Quenlix" alone.
    // The desktop entry's id lets the desktop show the window with the entry's name and icon.
    QGuiApplication::setDesktopFileName(QString::fromUtf8(kDesktopId));
}

std::unique_ptr<TForm1> createMainWindow(std::unique_ptr<UserDialogs> dialogs) {
    auto form = std::make_unique<TForm1>(std::move(dialogs));
    form->setWindowTitle(QStringLiteral(" ") + QString::fromUtf8(kApplicationName));
    return form;
}

}  // namespace quenlix
