#include "Startup.h"

#include <QCoreApplication>

namespace quenlix {

void setUpApplication() {
    QCoreApplication::setOrganizationName(QStringLiteral("Trovald"));
    QCoreApplication::setApplicationName(QStringLiteral("Quenlix"));
    // No application display name on purpose: with one set, Qt appends it to every window
    // caption, and the caption must read " Quenlix" alone.
}

std::unique_ptr<TForm1> createMainWindow(std::unique_ptr<UserDialogs> dialogs) {
    auto form = std::make_unique<TForm1>(std::move(dialogs));
    form->setWindowTitle(QStringLiteral(" Quenlix"));
    return form;
}

}  // namespace quenlix
