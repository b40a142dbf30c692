/*
 * Drives the add dialog, the folder chooser and the message boxes through real Qt widgets, finding
 * child widgets by type or object name, and checks what they show, return and leave behind. Calls
 * that run a modal dialog block until it closes, so a test first hands whenModalShows an action,
 * and a timer inside the dialog's own event loop carries it out. The process-wide current
 * directory is a result under test as well as an input, so the fixture DialogTest gives each test
 * a temporary folder and puts the directory back afterwards. The box tests need no such folder and
 * use plain TEST cases.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <QTimer>
#include <QTreeView>
#include <functional>
#include <set>

#include "FolderChooser.h"
#include "QtDialogs.h"
#include "QtPrinting.h"
#include "Startup.h"
#include "TForm1.h"
#include "TempConfig.h"

using quenlix::FolderChooser;
using quenlix::QtDialogs;
using quenlix::TForm1;

namespace {

// Restores the process's current directory when it goes out of scope, so a test that moves it,
// directly or through a dialog, does not change where the next test starts.
class CurrentDirectoryGuard {
  public:
    ~CurrentDirectoryGuard() { QDir::setCurrent(saved_); }

  private:
    // Read while the guard is being constructed, so the guard has to exist before anything changes
    // the directory.
    QString saved_ = QDir::currentPath();
};

// Runs the action on the next modal dialog as soon as it is up. The action must close it.
void whenModalShows(std::function<void(QWidget*)> action) {
    // On the heap because this function returns before the dialog is even opened. The timer lives
    // on until its own callback disposes of it.
    auto* poll = new QTimer;
    // The five seconds run from this call, not from the moment the dialog is asked for.
    const QDeadlineTimer deadline(5000);
    QObject::connect(poll, &QTimer::timeout, [poll, deadline, action] {
        // The timer can fire while the test is blocked in a modal call, because the dialog runs a
        // nested event loop that serves timers too.
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal && !deadline.hasExpired()) {
            return;
        }
        // Stopped before the action runs: the action may process events itself, and another
        // timeout would then run it a second time. deleteLater is used because the timer is still
        // emitting the signal being handled here.
        poll->stop();
        poll->deleteLater();
        if (modal) {
            action(modal);
        } else {
            ADD_FAILURE() << "no dialog came up";
        }
    });
    poll->start(10);
}

// Creates an empty file, or empties an existing one. The ASSERT leaves only this helper: on
// failure the calling test is marked failed but carries on.
void touch(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

// GoogleTest builds a new fixture object for each test, so no files carry over from one test to
// the next.
class DialogTest : public ::testing::Test {
  protected:
    CurrentDirectoryGuard currentDirectory;
    QTemporaryDir work;

    // Only joins the names and creates nothing. Tests use it for missing paths as well as for
    // existing ones.
    QString workPath(const QString& name) const { return work.filePath(name); }
    // Turns "/" into "\" on Windows and changes nothing on POSIX systems. Expected values go
    // through it where the program is to hand out paths in the platform's own form.
    QString native(const QString& path) const { return QDir::toNativeSeparators(path); }
};

// ---------------------------------------------------------------- Add

TEST_F(DialogTest, AddDialogTakesSeveralExistingFilesThroughTheSpeFilterFirst) {
    const auto dialog = quenlix::makeAddDialog(nullptr, work.path());
    EXPECT_EQ(dialog->objectName(), QStringLiteral("AddDialog"));
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
    EXPECT_EQ(dialog->nameFilters(), QStringList({QStringLiteral("Datdateien (*.spe)"),
                                                  QStringLiteral("Alle Dateien (*.*)")}));
    EXPECT_EQ(dialog->selectedNameFilter(), QStringLiteral("Datdateien (*.spe)"));
    // Other tests rely on this option: child widgets such as "fileNameEdit" and "listView" exist
    // only in Qt's own dialog, not in the platform's.
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(dialog->directory().absolutePath(), work.path());
}

TEST_F(DialogTest, AddDialogWithoutALastFolderStartsInTheCurrentDirectory) {
    // Two different folders, so the result tells which source the dialog took its start from.
    QDir().mkpath(workPath("visited"));
    QDir().mkpath(workPath("here"));
    {
        // Qt on its own would start where the last file dialog was.
        const auto earlier = quenlix::makeAddDialog(nullptr, workPath("visited"));
        earlier->show();
        earlier->reject();
    }
    // Set only after the earlier dialog is finished, so "here" is current when the second one is
    // made, whatever the first did to the directory.
    QDir::setCurrent(workPath("here"));
    const auto dialog = quenlix::makeAddDialog(nullptr, QString());
    EXPECT_EQ(dialog->directory().absolutePath(), QDir(workPath("here")).absolutePath());
}

std::set<QString> listedNames(QFileDialog& dialog);

// Waits until the dialog lists exactly these names (it reads folders in the background). A
// GoogleTest check: QtTest's QTRY_ macros would only end the test early, never fail it.
::testing::AssertionResult listsInTime(QFileDialog& dialog, const std::set<QString>& names) {
    // qWaitFor keeps processing events between its checks, which the background listing needs in
    // order to arrive. The sets must be equal, so one name too many fails just like one missing.
    if (QTest::qWaitFor([&] { return listedNames(dialog) == names; }, 5000)) {
        return ::testing::AssertionSuccess();
    }
    std::string listed;
    for (const QString& name : listedNames(dialog)) {
        listed += " " + name.toStdString();
    }
    return ::testing::AssertionFailure() << "the dialog lists" << listed;
}

// Collects the names in a set, so the order of the rows does not matter. Without a list view the
// result is empty, which looks the same as an empty folder.
std::set<QString> listedNames(QFileDialog& dialog) {
    const auto* view = dialog.findChild<QListView*>(QStringLiteral("listView"));
    std::set<QString> names;
    if (!view) {
        return names;
    }
    // Rows are counted under the view's root index, which is the folder shown, and not at the top
    // of the model.
    for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row) {
        names.insert(view->model()->index(row, 0, view->rootIndex()).data().toString());
    }
    return names;
}

TEST_F(DialogTest, FiltersListSpeFilesInAnyCaseOrEveryFile) {
    // Three spellings of the extension, another extension, and a name without a dot. The last one
    // shows that "*.*" has to mean every file and not just names containing a dot.
    for (const char* name : {"a.spe", "b.SPE", "c.Spe", "d.txt", "ohne-punkt"}) {
        touch(workPath(name));
    }
    const auto dialog = quenlix::makeAddDialog(nullptr, work.path());
    dialog->show();
    const std::set<QString> speFiles{"a.spe", "b.SPE", "c.Spe"};
    EXPECT_TRUE(listsInTime(*dialog, speFiles));

    // Chosen as the user does, from the list of filters.
    auto* filters = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(filters, nullptr);
    // A key press on the closed combo box moves to the next entry and counts as the user's choice,
    // whereas setting the index from code would not emit the same signals.
    QTest::keyClick(filters, Qt::Key_Down);
    // Stops the test if the key did not reach the second filter, as the list checked next would
    // then say nothing about it.
    ASSERT_EQ(filters->currentText(), quenlix::kAllFilesFilter);
    const std::set<QString> allFiles{"a.spe", "b.SPE", "c.Spe", "d.txt", "ohne-punkt"};
    EXPECT_TRUE(listsInTime(*dialog, allFiles));

    QTest::keyClick(filters, Qt::Key_Up);
    EXPECT_TRUE(listsInTime(*dialog, speFiles));
}

TEST_F(DialogTest, AddDialogOpensLargeEnoughToShowItsColumnsWhole) {
    QFile sized(workPath("probe1.spe"));
    ASSERT_TRUE(sized.open(QIODevice::WriteOnly));
    // 24064 bytes, which is 23.5 KiB, so the size column has a real figure to show instead of
    // zero.
    sized.write(QByteArray(23 * 1024 + 512, '\0'));
    sized.close();
    const auto dialog = quenlix::makeAddDialog(nullptr, work.path());
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    EXPECT_GE(dialog->width(), 800);
    EXPECT_GE(dialog->height(), 500);
    // The row must be there before the columns are measured, since the size hints below come from
    // the contents of the rows.
    ASSERT_TRUE(listsInTime(*dialog, {"probe1.spe"}));
    auto* details = dialog->findChild<QAbstractItemView*>(QStringLiteral("treeView"));
    ASSERT_NE(details, nullptr);
    const QHeaderView* header = static_cast<QTreeView*>(details)->header();
    for (int column = 0; column < header->count(); ++column) {
        // Asked through the QAbstractItemView pointer because QTreeView declares its own
        // sizeHintForColumn protected. A section narrower than the hint would cut off the text of
        // its cells.
        EXPECT_GE(header->sectionSize(column), details->sizeHintForColumn(column))
            << "column " << column << " cut";
    }
}

TEST_F(DialogTest, ConfirmedAddReturnsFullPathsAndEntersTheirFolder) {
    touch(workPath("a.spe"));
    touch(workPath("c.Spe"));
    whenModalShows([](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        auto* name =
            dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
        // EXPECT and not ASSERT: an ASSERT would return from the action here and leave the dialog
        // open, and the blocked test would never go on.
        EXPECT_NE(name, nullptr);
        if (name) {
            // Several names are typed as quoted strings separated by spaces. "c.Spe" comes first
            // so that the check below also proves that the typed order is kept and not sorted.
            name->setText(QStringLiteral("\"c.Spe\" \"a.spe\""));
        }
        // Called by name through the meta-object, so it works on a plain QWidget pointer and
        // closes the dialog even if the cast above failed.
        QMetaObject::invokeMethod(modal, "accept");
    });
    const auto files = QtDialogs().askForFiles(nullptr, work.path());
    ASSERT_TRUE(files.has_value());
    EXPECT_EQ(*files, QStringList({native(workPath("c.Spe")), native(workPath("a.spe"))}));
    EXPECT_EQ(QDir::currentPath(), QDir(work.path()).absolutePath());
}

TEST_F(DialogTest, AfterAFullPathTypedIntoAddTheLastFolderIsThatOfTheChosenFile) {
    TempConfig config;
    QDir().mkpath(workPath("shown"));
    QDir().mkpath(workPath("elsewhere"));
    touch(workPath("elsewhere/e.spe"));
    TForm1 form(std::make_unique<QtDialogs>());
    form.show();
    whenModalShows([this](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        auto* name =
            dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
        EXPECT_NE(name, nullptr);
        if (name) {
            // The dialog shows one folder while the typed path names a file in another, so the
            // checks can tell which of the two becomes the last folder.
            dialog->setDirectory(workPath("shown"));
            name->setText(workPath("elsewhere/e.spe"));
        }
        QMetaObject::invokeMethod(modal, "accept");
    });
    // Returns only after the action has closed the dialog and the form has taken over the files,
    // so the list can be checked straight away.
    form.addlist->click();

    // An ASSERT because the next line dereferences the first item.
    ASSERT_EQ(form.filelist->count(), 1);
    EXPECT_EQ(form.filelist->item(0)->text(), native(workPath("elsewhere/e.spe")));
    EXPECT_EQ(form.lastFolder(), native(QDir(workPath("elsewhere")).absolutePath()));
    EXPECT_EQ(QDir::currentPath(), QDir(workPath("elsewhere")).absolutePath());

    // Filled in by the action while the second click below is running. It stays empty if the
    // dialog is not a QFileDialog, and the comparison then fails.
    QString secondStart;
    whenModalShows([&secondStart](QWidget* modal) {
        if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            secondStart = dialog->directory().absolutePath();
        }
        QMetaObject::invokeMethod(modal, "reject");
    });
    form.addlist->click();
    EXPECT_EQ(secondStart, QDir(workPath("elsewhere")).absolutePath())
        << "the next Add starts there";
}

TEST_F(DialogTest, CancelledAddEntersTheFolderShownLast) {
    QDir().mkpath(workPath("shown"));
    whenModalShows([this](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (dialog) {
            dialog->setDirectory(workPath("shown"));
        }
        QMetaObject::invokeMethod(modal, "reject");
    });
    // Cancelling returns no files but still moves the current directory, here from the start
    // folder to "shown", which the dialog was switched to before it was rejected.
    EXPECT_FALSE(QtDialogs().askForFiles(nullptr, work.path()).has_value());
    EXPECT_EQ(QDir::currentPath(), QDir(workPath("shown")).absolutePath());
}

// ---------------------------------------------------------------- folder chooser

// Answers the chooser's question from a script and keeps what it was asked.
struct ScriptedQuestion {
    // Used up from the front, one answer for each question. Once the script is empty, every
    // further question is answered with No.
    std::vector<bool> answers;
    std::vector<QString> asked;

    // The returned function keeps a pointer to this object, so the script must outlive the chooser
    // that holds the function. The tests declare it first for that reason.
    FolderChooser::Question function() {
        return [this](QWidget*, const QString& text) {
            asked.push_back(text);
            const bool answer = !answers.empty() && answers.front();
            if (!answers.empty()) {
                answers.erase(answers.begin());
            }
            return answer;
        };
    }
};

// Clicks the real button, so the chooser's own check of the typed name runs as it would for a
// user.
void pressOk(FolderChooser& chooser) {
    auto* buttons = chooser.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    buttons->button(QDialogButtonBox::Ok)->click();
}

QLineEdit* folderName(FolderChooser& chooser) {
    return chooser.findChild<QLineEdit*>(QStringLiteral("folderName"));
}

TEST_F(DialogTest, ChooserStartsAtItsStartTextOrElseInTheCurrentDirectory) {
    QDir().mkpath(workPath("start"));
    QDir().mkpath(workPath("current"));
    QDir::setCurrent(workPath("current"));
    const QString current = QDir(workPath("current")).absolutePath();
    // An existing folder keeps its start text exactly as given, trailing slash included. With
    // work/current as current directory, "../start" shows work/start but stays "../start" in the
    // text. A missing folder or a plain file falls back to the current directory, and the text is
    // then that directory in native form.
    const struct {
        QString startText;
        QString shownFolder;
        QString folderText;
    } cases[] = {
        {workPath("start") + "/", QDir(workPath("start")).absolutePath(), workPath("start") + "/"},
        {"/", "/", "/"},
        {"../start", QDir(workPath("start")).absolutePath(), "../start"},
        {workPath("missing/"), current, native(current)},
        {workPath("a-file"), current, native(current)},
    };
    // Has to exist before the loop builds the choosers, or the last row would only repeat the case
    // of a missing path.
    touch(workPath("a-file"));
    for (const auto& c : cases) {
        FolderChooser chooser(nullptr, c.startText);
        EXPECT_EQ(chooser.shownFolder(), c.shownFolder) << c.startText.toStdString();
        EXPECT_EQ(chooser.folderText(), c.folderText) << c.startText.toStdString();
    }
}

TEST_F(DialogTest, ConfirmingAMissingFolderAsksAndNoKeepsTheChooserOpen) {
    // No to the first question, Yes to the second: the first press must leave the chooser open,
    // the second must close it.
    ScriptedQuestion question{{false, true}, {}};
    FolderChooser chooser(nullptr, work.path(), question.function());
    chooser.show();
    folderName(chooser)->setText(QStringLiteral("neu/tiefer"));

    pressOk(chooser);
    EXPECT_TRUE(chooser.isVisible()) << "No keeps it open";
    pressOk(chooser);

    EXPECT_EQ(question.asked,
              std::vector<QString>(
                  2, QStringLiteral(
                         "Das angegebene Verzeichnis existiert nicht. Soll es angelegt werden?")));
    EXPECT_FALSE(chooser.isVisible());
    EXPECT_EQ(chooser.result(), QDialog::Accepted);
    EXPECT_EQ(chooser.folderText(), QStringLiteral("neu/tiefer")) << "exactly as typed";
    EXPECT_FALSE(QFileInfo::exists(workPath("neu"))) << "the window creates it, not the chooser";
    EXPECT_EQ(QDir::currentPath(), QDir(work.path()).absolutePath())
        << "relative names count from the folder shown";
}

TEST_F(DialogTest, ChooserAsksOnlyAboutNamesThatAreNoExistingFolder) {
    QDir().mkpath(workPath("da"));
    touch(workPath("datei"));
    const struct {
        QString typed;
        bool asked;
    } cases[] = {
        {workPath("da"), false}, {"da", false},       {workPath("fehlt"), true},
        {"datei", true},         {QString(""), true},
    };
    for (const auto& c : cases) {
        // A new script for each row, so the count of questions starts at zero. The answer is Yes,
        // so the chooser is accepted whether it asks or not, and only the count tells the rows
        // apart. A plain file and an empty name both lead to the question.
        ScriptedQuestion question{{true}, {}};
        FolderChooser chooser(nullptr, work.path(), question.function());
        chooser.show();
        folderName(chooser)->setText(c.typed);
        pressOk(chooser);
        EXPECT_EQ(question.asked.size(), c.asked ? 1u : 0u) << c.typed.toStdString();
        EXPECT_EQ(chooser.result(), QDialog::Accepted);
    }
}

TEST_F(DialogTest, ChooserLeavesTheCurrentDirectoryAtTheFolderShownLast) {
    QDir().mkpath(workPath("first"));
    QDir().mkpath(workPath("second"));
    FolderChooser chooser(nullptr, workPath("first"));
    chooser.show();
    auto* tree = chooser.findChild<QTreeView*>(QStringLiteral("folders"));
    ASSERT_NE(tree, nullptr);
    auto* model = qobject_cast<QFileSystemModel*>(tree->model());
    ASSERT_NE(model, nullptr);

    // Stands in for a user picking a folder in the tree: the model turns the path into the index
    // to select.
    tree->setCurrentIndex(model->index(workPath("second")));
    EXPECT_EQ(chooser.folderText(), native(QDir(workPath("second")).absolutePath()))
        << "the tree fills in the folder name";
    // Closed by cancelling on purpose: the current directory is to follow the folder shown, even
    // when nothing is confirmed.
    chooser.reject();

    EXPECT_EQ(QDir::currentPath(), QDir(workPath("second")).absolutePath());
}

TEST_F(DialogTest, ChooserOffersOkAndCancelOnly) {
    FolderChooser chooser(nullptr, work.path());
    auto* buttons = chooser.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    EXPECT_EQ(buttons->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // This flag puts a "?" button into the title bar on Windows.
    EXPECT_FALSE(chooser.windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
}

TEST_F(DialogTest, ChooserOpensReadyToTypeAFolderName) {
    FolderChooser chooser(nullptr, work.path());
    chooser.show();
    chooser.activateWindow();
    // focusWidget() reports a widget only while a window of the application is active, so the test
    // waits for that before it looks.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&chooser));
    EXPECT_EQ(QApplication::focusWidget(), folderName(chooser));
}

TEST_F(DialogTest, AskForFolderReturnsTheConfirmedText) {
    QDir().mkpath(workPath("ziel"));
    whenModalShows([this](QWidget* modal) {
        auto* chooser = dynamic_cast<FolderChooser*>(modal);
        EXPECT_NE(chooser, nullptr);
        if (chooser) {
            folderName(*chooser)->setText(workPath("ziel"));
            pressOk(*chooser);
        }
        // If the chooser is still open, because the cast failed or OK did not close it, this ends
        // the modal loop. The test then fails on the result instead of hanging.
        if (modal->isVisible()) {
            QMetaObject::invokeMethod(modal, "reject");
        }
    });
    // Compares the optional directly with the text, so a missing result fails too. The path comes
    // back as it was typed, not converted to native separators.
    EXPECT_EQ(QtDialogs().askForFolder(nullptr, work.path()), workPath("ziel"));
}

TEST_F(DialogTest, AskForFolderCancelledReturnsNothing) {
    whenModalShows([](QWidget* modal) { QMetaObject::invokeMethod(modal, "reject"); });
    EXPECT_FALSE(QtDialogs().askForFolder(nullptr, work.path()).has_value());
}

// ---------------------------------------------------------------- boxes

QStringList buttonTexts(const QWidget& parent) {
    QStringList texts;
    for (const QAbstractButton* button : parent.findChildren<QAbstractButton*>()) {
        texts.append(button->text());
    }
    // The order of buttons differs between platforms, so the texts are sorted. Expected lists must
    // be in the same order: "&" sorts before letters, which puts "&Ja" ahead of "Abbrechen".
    texts.sort();
    return texts;
}

// The window's own texts are German; Qt's standard buttons and dialogs speak German with them,
// whatever the system's language.
TEST(GermanDialogs, QtsOwnTextsAreGerman) {
    // Done before the widgets are built, and fatal if it fails, since all the comparisons below
    // would fail with it.
    ASSERT_TRUE(quenlix::installGermanQtTexts())
        << "qtbase_de.qm not found in "
        << QLibraryInfo::path(QLibraryInfo::TranslationsPath).toStdString()
        << " (Debian package qt6-translations-l10n, installed by scripts/install-deps.sh)";

    const QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel |
                                   QDialogButtonBox::Yes | QDialogButtonBox::No);
    EXPECT_EQ(buttonTexts(buttons), QStringList({"&Ja", "&Nein", "Abbrechen", "OK"}));

    const auto summary = quenlix::makeMessageBox(nullptr, "Convertierung beendet", "Message");
    // A box gets its details button only when it has a detailed text, so any text will do here.
    summary->setDetailedText(QStringLiteral("x"));
    summary->show();
    EXPECT_EQ(buttonTexts(*summary), QStringList({"Details einblenden...", "OK"}));

    QTemporaryDir folder;
    const auto add = quenlix::makeAddDialog(nullptr, folder.path());
    add->show();
    EXPECT_EQ(add->windowTitle(), QStringLiteral("Öffnen"));
    const auto* lookIn = add->findChild<QLabel*>(QStringLiteral("lookInLabel"));
    ASSERT_NE(lookIn, nullptr);
    EXPECT_EQ(lookIn->text(), QStringLiteral("Suchen in:"));
    EXPECT_EQ(add->labelText(QFileDialog::Accept), QStringLiteral("&Öffnen"));
    EXPECT_EQ(add->labelText(QFileDialog::Reject), QStringLiteral("Abbrechen"));
}

// A summary of many long paths: each entry on a line of its own, its reason whole, the file name
// at the end in view, the box within two thirds of the screen, and the complete list on demand.
// The lines of a label's text as it lays them out at its width: one more than the text has
// for every line it wraps. Counted rather than measured in heights, as a glyph taken from a
// fallback font (under Wine without its own fonts) makes lines higher than the label's font says.
qsizetype laidOutLines(const QLabel& label) {
    if (!label.wordWrap()) {
        return label.text().count(QLatin1Char('\n')) + 1;
    }
    QTextDocument document;
    document.setDefaultFont(label.font());
    // A QTextDocument has a margin by default, which would narrow the lines and cause wraps that
    // the label does not have.
    document.setDocumentMargin(0);
    if (label.textFormat() == Qt::RichText) {
        document.setHtml(label.text());
    } else {
        document.setPlainText(label.text());
    }
    // Takes the width the label has now, so the box must be shown and laid out before its lines
    // are counted.
    document.setTextWidth(label.contentsRect().width());
    document.documentLayout()->documentSize();  // lays the text out
    qsizetype count = 0;
    // Each paragraph is a block that reports its laid-out lines: one that fits adds 1, one that
    // wraps once adds 2.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        count += block.layout()->lineCount();
    }
    return count;
}

TEST(Boxes, TheSummaryBoxFitsTheScreen) {
    // The repeated part has 37 characters, so the folder is 1 + 8 * 37 = 297 characters long,
    // enough to force the box to shorten each path.
    const QString folder = "/" + QString("messungen-dezember/raman-probenreihe/").repeated(8);
    const auto summaryOf = [&folder](int failed) {
        QString text =
            QStringLiteral("Convertierung beendet\n\nNicht konvertiert (%1 von %1):").arg(failed);
        for (int i = 0; i < failed; ++i) {
            text += "\n" + folder + QStringLiteral("probe%1.spe").arg(i) +
                    ": Datei kann nicht gelesen werden";
        }
        return text;
    };
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();

    // Three entries are to be listed in full, while 200 are to be cut short, with the whole text
    // moved to the details.
    for (const int failed : {3, 200}) {
        SCOPED_TRACE(failed);
        const QString text = summaryOf(failed);
        const auto box = quenlix::makeMessageBox(nullptr, text, "Message");
        box->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
        EXPECT_LE(box->width(), screen.width() * 2 / 3);
        EXPECT_LE(box->height(), screen.height());

        // Reduces rich text to plain text, so the checks below hold for either format the box may
        // use.
        const QString shown = box->textFormat() == Qt::RichText
                                  ? QTextDocumentFragment::fromHtml(box->text()).toPlainText()
                                  : box->text();
        const QStringList lines = shown.split('\n');
        ASSERT_GE(lines.size(), 4);
        EXPECT_EQ(lines[0], QStringLiteral("Convertierung beendet"));
        const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(laidOutLines(*label), lines.size()) << "no line wraps";
        // Takes off the three heading lines and, for the long list, the closing "... und" line.
        // With 3 failures there are 6 lines, so 6 - 3 - 0 = 3 entries.
        const qsizetype entryLines = lines.size() - 3 - (failed > 3 ? 1 : 0);
        for (int i = 0; i < entryLines; ++i) {
            const QString& line = lines[3 + i];
            EXPECT_TRUE(line.startsWith(QStringLiteral("/messungen"))) << line.toStdString();
            EXPECT_TRUE(line.contains(QChar(0x2026))) << "elided in the middle";
            EXPECT_TRUE(line.endsWith(
                QStringLiteral("/probe%1.spe: Datei kann nicht gelesen werden").arg(i)))
                << line.toStdString();
        }
        if (failed == 3) {
            EXPECT_EQ(lines.size(), 6);
            EXPECT_TRUE(box->detailedText().isEmpty());
        } else {
            EXPECT_TRUE(lines.last().startsWith(QStringLiteral("... und ")));
            EXPECT_TRUE(lines.last().endsWith(QStringLiteral(" weitere")));
            EXPECT_EQ(box->detailedText(), text) << "the complete list";
        }
    }
}

TEST(Boxes, MessageAndErrorBoxesAreSetUpAsTheProgramShowsThem) {
    const auto message = quenlix::makeMessageBox(nullptr, "Convertierung beendet", "Message");
    const auto error = quenlix::makeErrorBox(nullptr, "Gleitkommadivision durch Null.");
    // The rows borrow the boxes from the two owners above, which must stay alive until the loop is
    // done. The boxes are never shown here, so the checks read what the factory functions set up.
    const struct {
        QMessageBox* box;
        QMessageBox::Icon icon;
        const char* caption;
        const char* text;
    } cases[] = {
        {message.get(), QMessageBox::NoIcon, "Message", "Convertierung beendet"},
        {error.get(), QMessageBox::Critical, "Quenlix", "Gleitkommadivision durch Null."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.box->icon(), c.icon);
        EXPECT_EQ(c.box->windowTitle(), QString::fromUtf8(c.caption));
        EXPECT_EQ(c.box->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(c.box->standardButtons(), QMessageBox::Ok);
        EXPECT_EQ(c.box->windowModality(), Qt::ApplicationModal);
    }
}

}  // namespace
