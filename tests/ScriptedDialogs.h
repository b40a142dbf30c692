#pragma once

#include <QDir>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

#include "UserDialogs.h"

// Answers the window's questions from a script and records what it was asked and shown.
class ScriptedDialogs : public quenlix::UserDialogs {
  public:
    // Script. A folder "shown" by a dialog becomes the current directory as it closes, as the
    // real dialogs do.
    std::optional<QStringList> filesAnswer;
    QString folderShownByAdd;
    std::optional<QString> folderAnswer;
    QString folderShownByChooser;
    std::optional<QString> saveAnswer;

    // Record.
    std::vector<QString> fileStarts;
    std::vector<QString> folderStarts;
    std::vector<QString> saveStarts;
    std::vector<std::pair<QString, QString>> messages;  // text, caption
    std::vector<QString> errorBoxes;

    std::optional<QStringList> askForFiles(QWidget*, const QString& startFolder) override {
        fileStarts.push_back(startFolder);
        enter(folderShownByAdd);
        return filesAnswer;
    }

    std::optional<QString> askForFolder(QWidget*, const QString& startText) override {
        folderStarts.push_back(startText);
        enter(folderShownByChooser);
        return folderAnswer;
    }

    std::optional<QString> askForSaveFile(QWidget*, const QString& startPath) override {
        saveStarts.push_back(startPath);
        return saveAnswer;
    }

    void showMessage(QWidget*, const QString& text, const QString& caption) override {
        messages.emplace_back(text, caption);
    }

    void showErrorBox(QWidget*, const QString& text) override { errorBoxes.push_back(text); }

  private:
    static void enter(const QString& folder) {
        if (!folder.isEmpty()) {
            QDir::setCurrent(folder);
        }
    }
};
