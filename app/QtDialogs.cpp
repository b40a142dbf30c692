#include "QtDialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QRect>
#include <QScreen>
#include <QSize>
#include <QTreeView>
#include <algorithm>

#include "BoxText.h"
#include "FolderChooser.h"

namespace quenlix {

namespace {

// Large enough for the columns of the detailed file list to show their texts whole.
constexpr QSize kAddDialogSize(800, 500);

// "*.*" matches only names that hold a dot, but "Alle Dateien" means every file: while that
// filter is chosen the dialog's list takes "*", and the filter keeps its text.
void listEveryFileUnderAllFiles(QFileDialog& dialog) {
    auto* model = dialog.findChild<QFileSystemModel*>(QStringLiteral("qt_filesystem_model"));
    if (!model) {
        return;
    }
    QObject::connect(&dialog, &QFileDialog::filterSelected, model, [model](const QString& filter) {
        if (filter == kAllFilesFilter) {
            model->setNameFilters({QStringLiteral("*")});
        }
    });
}

// The detailed list gives its name column what the size, type and date columns leave; those
// three take the width of their contents.
void showColumnsWhole(QFileDialog& dialog) {
    auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!details) {
        return;
    }
    QHeaderView* header = details->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < header->count(); ++column) {
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
}

QScreen* screenOf(const QWidget* parent) {
    return parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
}

// A box grows with its widest line up to two thirds of the screen, and never wraps a line: beyond
// half the screen (or 500 pixels) QMessageBox would wrap at spaces, hyphens and slashes, breaking
// a path or a reason in two. Lines laid out as preformatted text keep whole.
void fitTextToScreen(QMessageBox& box, const QString& text, const QWidget* parent) {
    const auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    const QFontMetrics metrics = label ? label->fontMetrics() : box.fontMetrics();
    const QRect screen = screenOf(parent)->availableGeometry();
    // The widest QMessageBox allows before it wraps even unbreakable lines anywhere.
    const int hardLimit =
        screen.width() <= 1024 ? screen.width() : std::min(screen.width() - 480, 1000);
    constexpr int kBoxMargins = 60;
    constexpr int kOtherLines = 8;  // the box's own spacing and buttons, in lines of text
    const int maxLineWidth = std::min(screen.width() * 2 / 3, hardLimit) - kBoxMargins;
    const int maxLines = std::max(5, screen.height() * 2 / 3 / metrics.lineSpacing() - kOtherLines);
    const BoxText fitted = fitBoxText(text, metrics, maxLineWidth, maxLines);

    box.setDetailedText(fitted.details);
    const int softLimit = std::min(screen.width() / 2, 500) - kBoxMargins;
    if (metrics.boundingRect(QRect(), 0, fitted.shown).width() <= softLimit) {
        // File names are shown as they are, never taken for markup.
        box.setTextFormat(Qt::PlainText);
        box.setText(fitted.shown);
        return;
    }
    QStringList lines = fitted.shown.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        line = line.toHtmlEscaped();
    }
    box.setTextFormat(Qt::RichText);
    box.setText(QStringLiteral("<p style=\"white-space:pre\">") +
                lines.join(QStringLiteral("<br>")) + QStringLiteral("</p>"));
}

}  // namespace

std::unique_ptr<QFileDialog> makeAddDialog(QWidget* parent, const QString& startFolder) {
    auto dialog = std::make_unique<QFileDialog>(parent);
    dialog->setObjectName(QStringLiteral("AddDialog"));
    // Qt's own dialog matches name filters regardless of case, so "*.spe" also lists the ".SPE"
    // files the acquisition software writes; a native one may not.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setNameFilters({kSpeFilesFilter, kAllFilesFilter});
    dialog->selectNameFilter(kSpeFilesFilter);
    // Without an explicit folder Qt would start in the folder some earlier dialog visited.
    dialog->setDirectory(startFolder.isEmpty() ? QDir::currentPath() : startFolder);
    listEveryFileUnderAllFiles(*dialog);
    showColumnsWhole(*dialog);
    dialog->resize(kAddDialogSize);
    return dialog;
}

std::unique_ptr<QFileDialog> makeSaveDialog(QWidget* parent, const QString& startPath) {
    auto dialog = std::make_unique<QFileDialog>(parent, QStringLiteral("Tabelle speichern"));
    dialog->setObjectName(QStringLiteral("SaveDialog"));
    // The same dialog as Add's, whatever the desktop offers.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilters({kAllFilesFilter});
    const QFileInfo start(startPath);
    dialog->setDirectory(start.absolutePath());
    dialog->selectFile(start.fileName());
    showColumnsWhole(*dialog);
    dialog->resize(kAddDialogSize);
    return dialog;
}

std::unique_ptr<QMessageBox> makeMessageBox(QWidget* parent, const QString& text,
                                            const QString& caption) {
    auto box = std::make_unique<QMessageBox>(QMessageBox::NoIcon, caption, QString(),
                                             QMessageBox::Ok, parent);
    box->setWindowModality(Qt::ApplicationModal);
    fitTextToScreen(*box, text, parent);
    return box;
}

std::unique_ptr<QMessageBox> makeErrorBox(QWidget* parent, const QString& text) {
    auto box = std::make_unique<QMessageBox>(QMessageBox::Critical, kApplicationTitle, text,
                                             QMessageBox::Ok, parent);
    box->setWindowModality(Qt::ApplicationModal);
    return box;
}

std::optional<QStringList> QtDialogs::askForFiles(QWidget* parent, const QString& startFolder) {
    const auto dialog = makeAddDialog(parent, startFolder);
    const bool confirmed = dialog->exec() == QDialog::Accepted;
    const QStringList chosen = confirmed ? dialog->selectedFiles() : QStringList();
    // A full path typed into the name box may lead elsewhere than the folder shown: the chosen
    // files' folder is the one the user went to.
    QDir::setCurrent(chosen.isEmpty() ? dialog->directory().absolutePath()
                                      : QFileInfo(chosen.first()).absolutePath());
    if (!confirmed) {
        return std::nullopt;
    }
    QStringList files;
    for (const QString& file : chosen) {
        files.append(QDir::toNativeSeparators(file));
    }
    return files;
}

std::optional<QString> QtDialogs::askForFolder(QWidget* parent, const QString& startText) {
    FolderChooser chooser(parent, startText);
    if (chooser.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return chooser.folderText();
}

std::optional<QString> QtDialogs::askForSaveFile(QWidget* parent, const QString& startPath) {
    const auto dialog = makeSaveDialog(parent, startPath);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return QDir::toNativeSeparators(dialog->selectedFiles().first());
}

void QtDialogs::showMessage(QWidget* parent, const QString& text, const QString& caption) {
    makeMessageBox(parent, text, caption)->exec();
}

void QtDialogs::showErrorBox(QWidget* parent, const QString& text) {
    makeErrorBox(parent, text)->exec();
}

}  // namespace quenlix
