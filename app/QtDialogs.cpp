#include "QtDialogs.h"

#include <QDir>

#include "FolderChooser.h"

namespace quenlix {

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
    return dialog;
}

std::unique_ptr<QMessageBox> makeMessageBox(QWidget* parent, const QString& text,
                                            const QString& caption) {
    auto box =
        std::make_unique<QMessageBox>(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, parent);
    box->setWindowModality(Qt::ApplicationModal);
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
    QDir::setCurrent(dialog->directory().absolutePath());
    if (!confirmed) {
        return std::nullopt;
    }
    QStringList files;
    for (const QString& file : dialog->selectedFiles()) {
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

void QtDialogs::showMessage(QWidget* parent, const QString& text, const QString& caption) {
    makeMessageBox(parent, text, caption)->exec();
}

void QtDialogs::showErrorBox(QWidget* parent, const QString& text) {
    makeErrorBox(parent, text)->exec();
}

}  // namespace quenlix
