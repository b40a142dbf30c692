#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace quenlix {

// Everything the window asks of the user through a dialog or box. The window owns one; tests
// give it a scripted one.
class UserDialogs {
  public:
    virtual ~UserDialogs() = default;

    // Existing files, several at once, starting in startFolder (the current directory when it is
    // empty). Nothing when the user cancels. Either way the process's current directory is left
    // at the folder the dialog showed last.
    virtual std::optional<QStringList> askForFiles(QWidget* parent, const QString& startFolder) = 0;

    // A folder name exactly as typed or shown, starting from startText. A folder that does not
    // exist is only returned once the user agreed to have it created. Nothing when the user
    // cancels. Either way the current directory is left at the folder the chooser showed last.
    virtual std::optional<QString> askForFolder(QWidget* parent, const QString& startText) = 0;

    // A file to write (a series' joined table), starting at startPath: its folder shown and its
    // name proposed. Nothing when the user cancels. A file that exists is only returned once
    // the user agreed to replace it.
    virtual std::optional<QString> askForSaveFile(QWidget* parent, const QString& startPath) = 0;

    // Modal over the whole application: the text, one OK button, no icon.
    virtual void showMessage(QWidget* parent, const QString& text, const QString& caption) = 0;

    // The application's standard error box: caption "Quenlix", critical icon, OK.
    virtual void showErrorBox(QWidget* parent, const QString& text) = 0;
};

}  // namespace quenlix
