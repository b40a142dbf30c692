/*
 * Asks for files, a folder or a save path and shows messages with Qt widgets, behind the
 * `UserDialogs` interface. The asking methods block until the dialog closes and return
 * `std::nullopt` when it is cancelled; the free functions build the file dialogs and boxes they
 * run.
 */
#pragma once

#include <QFileDialog>
#include <QMessageBox>
#include <QString>
#include <memory>

#include "ProgramInfo.h"
#include "UserDialogs.h"

namespace quenlix {

inline const QString kSpeFilesFilter = QStringLiteral("Datdateien (*.spe)");
inline const QString kAllFilesFilter = QStringLiteral("Alle Dateien (*.*)");
inline const QString kApplicationTitle = QString::fromUtf8(kApplicationName);

// The real dialogs and boxes.
class QtDialogs : public UserDialogs {
  public:
    // Even a cancelled dialog moves the process's current folder to the one it showed last, where
    // the next starts if `startFolder` is empty.
    std::optional<QStringList> askForFiles(QWidget* parent, const QString& startFolder) override;
    std::optional<QString> askForFolder(QWidget* parent, const QString& startText) override;
    std::optional<QString> askForSaveFile(QWidget* parent, const QString& startPath) override;
    void showMessage(QWidget* parent, const QString& text, const QString& caption) override;
    void showErrorBox(QWidget* parent, const QString& text) override;
};

// The dialogs and boxes as QtDialogs shows them, built apart so their set-up can be checked
// without showing them.
std::unique_ptr<QFileDialog> makeAddDialog(QWidget* parent, const QString& startFolder);
std::unique_ptr<QFileDialog> makeSaveDialog(QWidget* parent, const QString& startPath);
std::unique_ptr<QMessageBox> makeMessageBox(QWidget* parent, const QString& text,
                                            const QString& caption);
std::unique_ptr<QMessageBox> makeErrorBox(QWidget* parent, const QString& text);

}  // namespace quenlix
