#pragma once

#include <QDialog>
#include <QString>
#include <functional>

class QFileSystemModel;
class QLineEdit;
class QTreeView;

namespace quenlix {

// Picks an output folder: a folder tree plus an editable folder name. Confirming a name that is
// not an existing folder asks whether to create it; "No" keeps the chooser open. The folder is
// not created here: the caller does that with the returned text, so a failure surfaces there.
// When it closes it leaves the process's current directory at the folder it showed last, as the
// Add dialog does, so relative names count from that folder.
class FolderChooser : public QDialog {
  public:
    // Asks a Yes/No question; true for Yes.
    using Question = std::function<bool(QWidget* parent, const QString& text)>;

    static const QString kCreateQuestion;

    FolderChooser(QWidget* parent, const QString& startText, Question askToCreate = askYesNo);

    // The folder name exactly as typed or shown.
    QString folderText() const;
    // The folder the tree shows, absolute.
    QString shownFolder() const { return shownFolder_; }

    void accept() override;
    void done(int result) override;

    static bool askYesNo(QWidget* parent, const QString& text);

  private:
    void buildControls();
    void showFolder(const QString& absolutePath);
    bool namesExistingFolder(const QString& text) const;

    Question askToCreate_;
    QString shownFolder_;
    QFileSystemModel* model_ = nullptr;
    QTreeView* tree_ = nullptr;
    QLineEdit* nameEdit_ = nullptr;
};

}  // namespace quenlix
