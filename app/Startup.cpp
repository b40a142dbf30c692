#include "Startup.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace quenlix {

bool installGermanQtTexts() {
    static QTranslator* installed = nullptr;
    if (installed) {
        return true;
    }
    auto translator = std::make_unique<QTranslator>(QCoreApplication::instance());
    if (!translator->load(QStringLiteral("qtbase_de"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator.get())) {
        return false;
    }
    // Owned by the application from here on.
    installed = translator.release();
    return true;
}

void setUpApplication() {
    QCoreApplication::setOrganizationName(QStringLiteral("Trovald"));
    QCoreApplication::setApplicationName(QStringLiteral("Quenlix"));
    // No application display name on purpose: with one set, Qt appends it to every window
    // caption, and the caption must read " Quenlix" alone.
    // The window speaks German, so Qt's own buttons and dialogs do too, whatever the system's
    // language. Without the translation they keep their English texts.
    installGermanQtTexts();
}

std::unique_ptr<TForm1> createMainWindow(std::unique_ptr<UserDialogs> dialogs) {
    return std::make_unique<TForm1>(std::move(dialogs));
}

}  // namespace quenlix
