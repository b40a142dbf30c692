/*
 * Keeps a folder tree and an editable name together: moving through the tree rewrites the name,
 * while typing leaves the tree where it is. Both rest on shownFolder_, which the tree's handler
 * updates, against which typed relative names are checked, and which becomes the process's current
 * directory on closing. Confirming passes through accept(), which may refuse, and then done().
 */
#include "FolderChooser.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QModelIndex>
#include <QTreeView>
#include <QVBoxLayout>
#include <utility>

namespace quenlix {

const QString FolderChooser::kCreateQuestion =
    QStringLiteral("Das angegebene Verzeichnis existiert nicht. Soll es angelegt werden?");

namespace {

// On Unix the execute permission is what lets a process enter a folder, so a folder that is merely
// readable is turned down.
bool canEnter(const QString& path) {
    const QFileInfo info(path);
    return !path.isEmpty() && info.isDir() && info.isExecutable();
}

}  // namespace

FolderChooser::FolderChooser(QWidget* parent, const QString& startText, Question askToCreate)
    : QDialog(parent), askToCreate_(std::move(askToCreate)) {
    setWindowTitle(QStringLiteral("Verzeichnis auswählen"));
    buildControls();
    // A start folder that cannot be entered gives way to the current directory.
    if (canEnter(startText)) {
        showFolder(QDir(startText).absolutePath());
        // Has to follow showFolder(), whose change of the current index makes the tree's handler
        // overwrite the field; this puts the caller's own spelling back.
        nameEdit_->setText(startText);
    } else {
        showFolder(QDir::currentPath());
        nameEdit_->setText(QDir::toNativeSeparators(shownFolder_));
    }
    // Ready for a name to be typed or extended.
    nameEdit_->setFocus();
}

void FolderChooser::buildControls() {
    model_ = new QFileSystemModel(this);
    model_->setFilter(QDir::AllDirs | QDir::Drives | QDir::NoDotAndDotDot);
    model_->setRootPath(QDir::rootPath());
    // The tree fills in as folders are read; keep the shown folder in view meanwhile.
    connect(model_, &QFileSystemModel::directoryLoaded, this,
            [this] { tree_->scrollTo(tree_->currentIndex()); });

    tree_ = new QTreeView(this);
    tree_->setObjectName(QStringLiteral("folders"));
    // Has to come before selectionModel() is connected below, since setting the model gives the
    // view a new selection model.
    tree_->setModel(model_);
    tree_->setHeaderHidden(true);
    for (int column = 1; column < model_->columnCount(); ++column) {
        tree_->hideColumn(column);
    }

    nameEdit_ = new QLineEdit(this);
    nameEdit_->setObjectName(QStringLiteral("folderName"));
    auto* nameLabel = new QLabel(QStringLiteral("&Verzeichnisname:"), this);
    nameLabel->setBuddy(nameEdit_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &FolderChooser::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &FolderChooser::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(nameLabel);
    layout->addWidget(nameEdit_);
    layout->addWidget(tree_, 1);
    layout->addWidget(buttons);
    resize(420, 380);

    // Moving through the tree shows the folder's full name, ready to be confirmed or extended.
    connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                shownFolder_ = model_->filePath(current);
                nameEdit_->setText(QDir::toNativeSeparators(shownFolder_));
            });
}

void FolderChooser::showFolder(const QString& absolutePath) {
    const QModelIndex index = model_->index(absolutePath);
    tree_->setCurrentIndex(index);
    tree_->scrollTo(index);
    // Set here too, because the handler does not run when the index was already the current one.
    shownFolder_ = absolutePath;
}

QString FolderChooser::folderText() const {
    return nameEdit_->text();
}

bool FolderChooser::namesExistingFolder(const QString& text) const {
    // A relative name counts from the shown folder, an absolute one stands for itself: with
    // "/data" shown, "out" tests "/data/out" and "/tmp" tests "/tmp". Empty text never passes.
    return !text.isEmpty() && QFileInfo(QDir(shownFolder_), text).isDir();
}

void FolderChooser::accept() {
    // The question comes up only for a name that is no existing folder; a file of that name leads
    // to it as well.
    if (!namesExistingFolder(folderText()) && !askToCreate_(this, kCreateQuestion)) {
        return;
    }
    QDialog::accept();
}

// Both accepting and cancelling end here, so the current directory changes even on Cancel. It is
// set before the base class closes the dialog, so that whatever reacts to the closing already
// finds it in place.
void FolderChooser::done(int result) {
    QDir::setCurrent(shownFolder_);
    QDialog::done(result);
}

// Any result but Yes, such as dismissing the box, counts as No.
bool FolderChooser::askYesNo(QWidget* parent, const QString& text) {
    return QMessageBox::question(parent, QStringLiteral("Bestätigen"), text,
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

}  // namespace quenlix
