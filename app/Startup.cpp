#include "Startup.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QString>
#include <QTranslator>
#include <utility>

#include "ProgramInfo.h"

namespace quenlix {

bool installGermanQtTexts() {
    static QTranslator* installed = nullptr;
    if (installed) {
        return true;
    }
    auto translator = std::make_unique<QTranslator>(QCoreApplication::instance());
    // The Windows program carries them in itself; elsewhere they are Qt's own, installed beside it.
    const bool loaded =
        translator->load(QStringLiteral("qtbase_de"), QStringLiteral(":/translations")) ||
        translator->load(QStringLiteral("qtbase_de"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    if (!loaded || !QCoreApplication::installTranslator(translator.get())) {
        return false;
    }
    // Owned by the application from here on.
    installed = translator.release();
    return true;
}

void setUpApplication() {
    QCoreApplication::setOrganizationName(QString::fromUtf8(kOrganizationName));
    QCoreApplication::setApplicationName(QString::fromUtf8(kApplicationName));
    QCoreApplication::setApplicationVersion(QString::fromUtf8(kVersion));
    // No application display name on purpose: with one set, Qt appends it to every window
    // caption, and the caption must read " Quenlix" alone.
    // The desktop entry's id lets the desktop show the window with the entry's name and icon.
    QGuiApplication::setDesktopFileName(QString::fromUtf8(kDesktopId));
    // The window speaks German, so Qt's own buttons and dialogs do too, whatever the system's
    // language. Without the translation they keep their English texts.
    installGermanQtTexts();
}

std::unique_ptr<TForm1> createMainWindow(std::unique_ptr<UserDialogs> dialogs) {
    return std::make_unique<TForm1>(std::move(dialogs));
}

}  // namespace quenlix
