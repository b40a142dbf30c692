/*
 * Drives the real main window with simulated clicks, keys, drops and menus, and checks its lists,
 * labels, settings, written tables and boxes. The fixture gives a test its own settings store and
 * scratch folder, builds the form around scripted dialogs and keeps a pointer to those, so answers
 * are set before a click and the record is read after it. Derived forms write down status and
 * progress reports or run a probe in the middle of a batch or watch, while the form's event loop
 * is running. The last groups test the host that carries calls from a worker thread to the
 * window's thread, and the causes given in the summary box.
 */
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDeadlineTimer>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <thread>

#include "CommandLine.h"
#include "CorePrinting.h"
#include "PopupMenus.h"
#include "QtPrinting.h"
#include "RecordingSurface.h"
#include "ScriptedDialogs.h"
#include "SettingsStore.h"
#include "SpeFixture.h"
#include "Startup.h"
#include "TForm1.h"
#include "TempConfig.h"
#include "UnitList.h"
#include "WindowThreadHost.h"

using quenlix::TForm1;

namespace {

using quenlix::testing::probeFixture;
using quenlix::testing::SpeFixture;

#ifdef _WIN32
// Wine's registry lets its user open any key, so a store that cannot be opened cannot be made.
constexpr const char* kNoUnopenableStore =
    "Windows (Wine): no registry key can be made that its own user cannot open";
#endif

// How the list shows a path the window made full itself (a file from the command line or a drop):
// in the platform's notation.
QString listed(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// Goes through encodeName because the fixture takes a byte string: a name with non-ASCII letters
// must reach the file system in the encoding Qt itself uses, or the window would look for a
// different file than the one written.
void writeSpe(const QString& path, const quenlix::testing::SpeFixture& fixture) {
    fixture.writeTo(QFile::encodeName(path).toStdString());
}

// The current directory belongs to the whole process, so a test that changes it would move the
// ground under the tests after it. The folder is noted on construction and restored on
// destruction, also when a failed ASSERT leaves the test early.
class CurrentDirectoryGuard {
  public:
    ~CurrentDirectoryGuard() { QDir::setCurrent(saved_); }

  private:
    QString saved_ = QDir::currentPath();
};

// The window as the batch sees it, with every status and progress report written down.
class RecordingForm : public TForm1 {
  public:
    using TForm1::TForm1;
    // Both lists grow in the order the reports arrive, repeats included, so tests can compare the
    // whole sequence and count how often a text came up. Each override records first and then lets
    // the real window show the value.
    std::vector<QString> statuses;
    std::vector<int> progressValues;

    void setStatus(const std::string& text) override {
        statuses.push_back(QString::fromStdString(text));
        TForm1::setStatus(text);
    }
    void setProgress(int percent) override {
        progressValues.push_back(percent);
        TForm1::setProgress(percent);
    }
};

// Members are constructed in the order written, so the settings store and the noted current
// directory exist before a test builds its form. Forms are locals of the test body and are
// therefore gone before these members are destroyed.
class WindowTest : public ::testing::Test {
  protected:
    TempConfig config;  // a first start unless a test writes settings first
    CurrentDirectoryGuard currentDirectory;
    QTemporaryDir work;
    // Not owned: it refers to the dialogs handed to the form made last. Every makeForm call
    // redirects it, so set answers after making the form and use the pointer only while that form
    // lives.
    ScriptedDialogs* dialogs = nullptr;

    // Form may be a recording or probing subclass, which inherits the window's constructor. The
    // raw pointer has to be taken before the move, since the unique_ptr is empty afterwards.
    template <typename Form = TForm1>
    std::unique_ptr<Form> makeForm() {
        auto scripted = std::make_unique<ScriptedDialogs>();
        dialogs = scripted.get();
        return std::make_unique<Form>(std::move(scripted));
    }

    // Waits until the window system has really shown the window, because clicks, item rectangles
    // and paints depend on it. An EXPECT is used since an ASSERT returns without a value and would
    // not compile in a function that returns a form.
    template <typename Form = TForm1>
    std::unique_ptr<Form> showForm() {
        auto form = makeForm<Form>();
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        return form;
    }

    QString workPath(const QString& name) const { return work.filePath(name); }

    static void click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    // Gives the row texts from top to bottom, so that one comparison checks content, order and
    // duplicates together.
    static QStringList entries(const TForm1& form) {
        QStringList list;
        for (int row = 0; row < form.filelist->count(); ++row) {
            list.append(form.filelist->item(row)->text());
        }
        return list;
    }
};

// Splits at CR LF only, so a table with bare line feeds would come back as one line. A table
// ending in CR LF gives an empty last element: five lines of text make six elements. A file that
// cannot be opened gives an empty list, which is why callers assert the size before they index.
QStringList tableLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
}

// ---------------------------------------------------------------- layout

struct ControlDesign {
    // The object name, by which the checks find the control in the window.
    const char* name;
    // Compared with the class name from the meta-object, so a subclass with its own Q_OBJECT would
    // not match.
    const char* kind;
    QRect geometry;    // labels: only the top-left corner counts, they are sized to their text
    const char* text;  // nullptr: the control shows no caption of its own
    // The family and pixel size asked for. QFont::family() returns the requested name and not the
    // substitute in use, so the check holds on a machine without these fonts.
    const char* fontFamily;
    int fontPixels;
    int tabOrder;  // -1: not in the tab order
};

// The single source for the layout tests: twelve rows, and the window may have no further direct
// child widgets. A control added to the window needs a row here, with a tab position that agrees
// with the order in which Tab reaches it.
const ControlDesign kDesign[] = {
    {"addlist", "QPushButton", {8, 8, 113, 33}, "Add", "MS Sans Serif", 11, 3},
    {"clearlist", "QPushButton", {496, 8, 105, 33}, "Clear", "MS Sans Serif", 11, 2},
    {"filelist", "QListWidget", {8, 48, 593, 225}, nullptr, "MS Sans Serif", 11, 1},
    {"start", "QPushButton", {8, 288, 137, 57}, "START!", "Arial", 32, 0},
    {"Label1", "QLabel", {240, 288, 40, 13}, "Save to:", "MS Sans Serif", 11, -1},
    {"savepath", "QLineEdit", {304, 288, 217, 21}, "", "MS Sans Serif", 11, 4},
    {"Browse", "QPushButton", {528, 288, 73, 25}, "Browse", "MS Sans Serif", 11, 5},
    {"Label2", "QLabel", {240, 320, 43, 13}, "x-Einheit:", "MS Sans Serif", 11, -1},
    {"xeinheit", "QComboBox", {304, 320, 217, 21}, nullptr, "MS Sans Serif", 11, 7},
    {"tabellenformat", "QComboBox", {528, 320, 73, 21}, nullptr, "MS Sans Serif", 11, 8},
    {"progress", "QProgressBar", {8, 360, 521, 17}, nullptr, "MS Sans Serif", 11, 6},
    {"status", "QLabel", {560, 360, 45, 13}, "Waiting...", "MS Sans Serif", 11, -1},
};

// Labels are compared by position and by their own size hint, because their width depends on the
// font the machine really has. For the other controls the full rectangle must match.
void expectDesignedPlace(const QWidget& control, const ControlDesign& design) {
    if (qobject_cast<const QLabel*>(&control)) {
        EXPECT_EQ(control.pos(), design.geometry.topLeft());
        EXPECT_EQ(control.size(), control.sizeHint()) << "a label is sized to its text";
    } else {
        EXPECT_EQ(control.geometry(), design.geometry);
    }
}

// The ASSERT for a missing control leaves only this helper, not the test that called it; it keeps
// the lines below from dereferencing null. SCOPED_TRACE adds the control's name to failures from
// the shared checks.
void expectDesignedLayout(const TForm1& form) {
    for (const ControlDesign& design : kDesign) {
        SCOPED_TRACE(design.name);
        const auto* control = form.findChild<QWidget*>(QString::fromLatin1(design.name));
        ASSERT_NE(control, nullptr);
        // findChild searches the whole tree, so the parent is checked apart: geometry is relative
        // to the parent and would mean something else for a nested control.
        EXPECT_EQ(control->parentWidget(), &form);
        EXPECT_STREQ(control->metaObject()->className(), design.kind);
        expectDesignedPlace(*control, design);
        // An empty string is still compared, so the folder field must start out empty; nullptr
        // skips the comparison for the list, the two combo boxes and the progress bar.
        if (design.text) {
            EXPECT_EQ(control->property("text").toString(), QString::fromUtf8(design.text));
        }
        EXPECT_EQ(control->font().family(), QString::fromLatin1(design.fontFamily));
        EXPECT_EQ(control->font().pixelSize(), design.fontPixels);
    }
}

// The controls that take the focus, in the order Tab visits them.
std::vector<QString> designedTabOrder() {
    std::vector<const ControlDesign*> ordered;
    for (const ControlDesign& design : kDesign) {
        // The kind is turned into a std::string because comparing two char pointers would compare
        // addresses. The progress bar has position 6 in the design but takes no focus, so the
        // order runs 0 to 5, then 7 and 8: eight stops.
        if (design.tabOrder >= 0 && std::string(design.kind) != "QProgressBar") {
            ordered.push_back(&design);
        }
    }
    // The table is written in no particular tab order, so the rows are sorted by position: start,
    // filelist, clearlist, addlist, savepath, Browse, xeinheit, tabellenformat.
    std::sort(ordered.begin(), ordered.end(),
              [](auto* a, auto* b) { return a->tabOrder < b->tabOrder; });
    std::vector<QString> names;
    for (const auto* design : ordered) {
        names.push_back(QString::fromLatin1(design->name));
    }
    return names;
}

TEST_F(WindowTest, ControlsAreNamedPlacedCaptionedAndFontedAsDesigned) {
    const auto form = makeForm();
    expectDesignedLayout(*form);
    // Looks at direct children only, since a list or combo box brings inner widgets of its own
    // that are not part of the design.
    EXPECT_EQ(form->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(),
              std::size(kDesign))
        << "no controls beyond the design";
}

TEST_F(WindowTest, LabelsShowTheirWholeText) {
    const auto form = makeForm();
    // The design fixes only a label's corner, so a caption in a wider substitute font has to widen
    // the label instead of being cut off.
    for (const QLabel* label : {form->Label1, form->Label2, form->status}) {
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()))
            << label->objectName().toStdString();
    }
}

TEST_F(WindowTest, TabWalksTheDesignedOrderStartingAtStart) {
    const auto form = showForm();
    // Keyboard focus exists only in an active window; without this wait focusWidget() may be null
    // and the first step would fail.
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    std::vector<QString> visited;
    // Presses Tab once per designed stop, each time on the widget that has the focus at that
    // moment. After the eighth press the focus must be back where it began, which shows that no
    // extra control sits in the cycle.
    for (std::size_t step = 0; step < designedTabOrder().size(); ++step) {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        visited.push_back(focused->objectName());
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    EXPECT_EQ(visited, designedTabOrder());
    EXPECT_EQ(QApplication::focusWidget(), form->start) << "Tab comes round to START again";
    EXPECT_EQ(form->progress->focusPolicy(), Qt::NoFocus);
}

TEST_F(WindowTest, MainWindowStartsWithItsCaptionSizePlaceAndFocus) {
    // Takes the program's own start path instead of makeForm, because the caption, the application
    // names and the window's place are the subject here.
    quenlix::setUpApplication();
    const auto form = quenlix::createMainWindow(std::make_unique<ScriptedDialogs>());
    EXPECT_EQ(form->windowTitle(), QStringLiteral(" Quenlix"));
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Quenlix"));
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QStringLiteral("Quenlix"))
        << "no other name for Qt to append to the caption";
    // QWidget::focusWidget() names the child that will have the focus once the window is active,
    // so it can be checked before the window is shown, and again afterwards to see that showing
    // did not move it.
    EXPECT_EQ(form->focusWidget(), form->start);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    EXPECT_EQ(form->size(), QSize(623, 381));
    EXPECT_EQ(form->frameGeometry().topLeft(), QPoint(159, 137));
    EXPECT_EQ(form->focusWidget(), form->start);
}

TEST_F(WindowTest, ResizingLeavesEveryControlInPlace) {
    const auto form = showForm();
    // One size above and one below the 623 by 381 pixels the window starts with, so that both
    // stretching and squeezing would show. The short waits let resize events and any layout work
    // run before the positions are read.
    form->resize(900, 650);
    QTest::qWait(20);
    expectDesignedLayout(*form);
    form->resize(300, 200);
    QTest::qWait(20);
    expectDesignedLayout(*form);
}

TEST_F(WindowTest, UnitListHoldsTheThreeUnitsAndSelectsNothingWithoutSettings) {
#ifdef _WIN32
    // No store that cannot be opened under Wine: a stored unit outside the list selects nothing.
    config.write("x-einheit=-1\n");
#else
    // With no usable store the window has no unit to select. A store that is merely empty would
    // count as a first start, which selects position 2 instead.
    config.makeUnopenable();
#endif
    const auto form = makeForm();
    const QStringList expected{QStringLiteral("Wellenlänge [nm]"),
                               QStringLiteral("abs. Wellenzahl [1/cm]"),
                               QStringLiteral("rel. Wellenzahl [1/cm]")};
    ASSERT_EQ(form->xeinheit->count(), expected.size());
    for (int index = 0; index < expected.size(); ++index) {
        EXPECT_EQ(form->xeinheit->itemText(index), expected[index]);
    }
    // Minus one is Qt's index for no selection. START must cope with it, as the test that writes
    // wavelengths without an x label shows.
    EXPECT_EQ(form->xeinheit->currentIndex(), -1);
    EXPECT_FALSE(form->xeinheit->isEditable());
    EXPECT_EQ(form->xeinheit->view()->sizeHintForRow(0), 13);
}

// A list position is what the settings keep and what START converts with; pinned here, so that a
// reordered list cannot silently change either.
TEST(UnitList, ListPositionsMapToUnits) {
    using quenlix::XUnit;
    const struct {
        int index;
        XUnit unit;
    } cases[] = {
        {0, XUnit::Wavelength}, {1, XUnit::Wavenumber},
        {2, XUnit::RamanShift}, {-1, XUnit::None},
        {3, XUnit::None},       {std::numeric_limits<int>::min(), XUnit::None},
    };
    // The cases 3 and -1 lie just outside the valid positions 0 to 2, and the smallest int shows
    // that a stored number far out of range also gives no unit instead of an invalid access.
    for (const auto& c : cases) {
        EXPECT_EQ(quenlix::unitAtListIndex(c.index), c.unit) << c.index;
    }
    EXPECT_EQ(quenlix::unitListLabels().size(), 3);
    // Ties the unit of a first start to its meaning and not just its number: if the list were
    // reordered, this line would fail together with the cases above.
    EXPECT_EQ(quenlix::unitAtListIndex(quenlix::SettingsStore::kFirstStartUnit), XUnit::RamanShift);
}

TEST_F(WindowTest, ListAndProgressBarBehaveAsDesigned) {
    const auto form = showForm();
    // Added with b before a, so that a sorting list would turn them round and be noticed.
    form->filelist->addItems({QStringLiteral("/b.spe"), QStringLiteral("/a.spe")});
    EXPECT_EQ(entries(*form), QStringList({"/b.spe", "/a.spe"})) << "never sorted";
    EXPECT_EQ(form->filelist->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(form->filelist->visualItemRect(form->filelist->item(1)).height(), 13);
    EXPECT_EQ(form->progress->minimum(), 0);
    EXPECT_EQ(form->progress->maximum(), 100);
    EXPECT_EQ(form->progress->value(), 0);
    EXPECT_FALSE(form->progress->isTextVisible());
}

// ---------------------------------------------------------------- Add and Clear

TEST_F(WindowTest, AddConfirmedAppendsTheFilesInDialogOrderAfterExistingEntries) {
    // Supplies the folder in which the first dialog has to start; the second start must then come
    // from what the first Add did.
    config.write("lastdir=" + work.path().toUtf8() + "\n");
    const auto form = showForm();
    form->filelist->addItem(QStringLiteral("/old/x.spe"));
    // "/d" on Linux, "C:/d" on Windows.
    const QString d = QDir::rootPath() + QStringLiteral("d");
    dialogs->filesAnswer = QStringList{d + "/c.spe", d + "/a.SPE", d + "/b.spe"};
    // Deliberately another folder than the one the chosen files lie in. The second dialog must
    // still start in d, so the last folder is taken from the files when the dialog is confirmed.
    dialogs->folderShownByAdd = workPath(QString());

    // Two identical rounds: the first shows the stored folder being used and then replaced, the
    // second that the same three files are appended again, giving one old entry plus twice three.
    click(form->addlist);
    click(form->addlist);

    EXPECT_EQ(dialogs->fileStarts, (std::vector<QString>{work.path(), listed(d)}))
        << "the dialog starts in the last folder: that of the files chosen before";
    EXPECT_EQ(entries(*form), QStringList({"/old/x.spe", d + "/c.spe", d + "/a.SPE", d + "/b.spe",
                                           d + "/c.spe", d + "/a.SPE", d + "/b.spe"}))
        << "appended in order, duplicates kept";
}

TEST_F(WindowTest, AddCancelledKeepsTheListAndTakesTheCurrentDirectoryAsLastFolder) {
    const auto form = showForm();
    form->filelist->addItem(QStringLiteral("/old/x.spe"));
    ASSERT_TRUE(QDir().mkpath(workPath("elsewhere")));
    // The dialog is cancelled, so no file can tell the folder; the window falls back on the
    // process's current directory. The fixture's guard sets it back after the test.
    QDir::setCurrent(workPath("elsewhere"));
    dialogs->filesAnswer = std::nullopt;

    click(form->addlist);

    EXPECT_EQ(dialogs->fileStarts, std::vector<QString>{QString()}) << "first start: no folder";
    EXPECT_EQ(entries(*form), QStringList{"/old/x.spe"});
    EXPECT_EQ(form->lastFolder(),
              QDir::toNativeSeparators(QDir(workPath("elsewhere")).absolutePath()));
}

TEST_F(WindowTest, ClearRemovesEveryEntry) {
    const auto form = showForm();
    // The repeated entry makes sure that clearing works by row and not by name.
    form->filelist->addItems({"/a.spe", "/b.spe", "/a.spe"});
    click(form->clearlist);
    EXPECT_EQ(form->filelist->count(), 0);
}

// ---------------------------------------------------------------- files from the command line

TEST_F(WindowTest, CommandLineFilesAreListedInOrderAndWaitForStartWhichReportsAMissingOne) {
    writeSpe(workPath("probe1.spe"), probeFixture().laser(488.0));
    writeSpe(workPath("probe2.SPE"), probeFixture().laser(488.0));
    // The second argument is the folder against which relative names are resolved: probe2.SPE
    // becomes a full path in the work folder, while the name that is already absolute stays where
    // it points. No file has to exist for this step.
    const auto commandLine = quenlix::parseWindowCommandLine(
        {"probe2.SPE", "fehlt.spe", workPath("probe1.spe"), "probe2.SPE"}, work.path());
    const auto form = showForm();
    dialogs->filesAnswer = QStringList{workPath("probe1.spe")};
    // Puts one entry into the list first, so that the files from the command line can be seen to
    // go after it instead of replacing it.
    click(form->addlist);

    form->appendEntries(commandLine.files);
    // Gives the event loop time to run anything that might have been posted, so that the checks
    // below would catch a conversion starting without START.
    QTest::qWait(50);

    // The entry from the dialog keeps the dialog's notation, the four from the command line use
    // the platform's. Five rows stand for three different files, because neither duplicates nor
    // the missing one are filtered out.
    EXPECT_EQ(entries(*form),
              QStringList({workPath("probe1.spe"), listed(workPath("probe2.SPE")),
                           listed(workPath("fehlt.spe")), listed(workPath("probe1.spe")),
                           listed(workPath("probe2.SPE"))}))
        << "after the entries already listed, in the given order, missing and twice alike";
    EXPECT_FALSE(QFile::exists(workPath("probe1.txt")));
    EXPECT_FALSE(QFile::exists(workPath("probe2.txt")));
    EXPECT_TRUE(dialogs->messages.empty());
    EXPECT_EQ(form->status->text(), QStringLiteral("Waiting..."));

    click(form->start);

    EXPECT_TRUE(QFile::exists(workPath("probe1.txt")));
    EXPECT_TRUE(QFile::exists(workPath("probe2.txt")));
    // Duplicates are converted again and count as entries of their own, which is why the summary
    // says one of five and not one of three.
    ASSERT_EQ(dialogs->messages.size(), 1u);
    EXPECT_EQ(dialogs->messages[0].first,
              QStringLiteral("Convertierung beendet\n\nNicht konvertiert (1 von 5):\n") +
                  listed(workPath("fehlt.spe")) + QStringLiteral(": Datei nicht gefunden"));
}

// ---------------------------------------------------------------- Browse

TEST_F(WindowTest, BrowseStartsFromTheFolderTextOrElseTheLastFolder) {
    // The folder text wins whenever it is not empty, and it is passed on exactly as typed. Only
    // the stored folder gets a separator appended: "/data/spe" becomes "/data/spe/" on Linux, and
    // an empty one becomes the separator alone.
    const struct {
        QByteArray storedLastFolder;
        QString folderText;
        QString expectedStart;
    } cases[] = {
        // The last folder and the platform's separator.
        {"", "", QDir::separator()},
        {"/data/spe", "", "/data/spe" + QString(QDir::separator())},
        {"/data/spe", "out", "out"},
        {"", "/results/", "/results/"},
    };
    for (const auto& c : cases) {
        TempConfig caseConfig;
        // The unit is written as well, so that each round starts from a complete set of settings
        // and only the last folder and the folder text vary.
        caseConfig.write("lastdir=" + c.storedLastFolder + "\nx-einheit=2\n");
        const auto form = showForm();
        form->savepath->setText(c.folderText);
        click(form->Browse);
        EXPECT_EQ(dialogs->folderStarts, std::vector<QString>{c.expectedStart})
            << "last folder \"" << c.storedLastFolder.toStdString() << "\", folder text \""
            << c.folderText.toStdString() << "\"";
    }
}

TEST_F(WindowTest, BrowseCreatesTheChosenFolderAndShowsItsNameAsTyped) {
    // Three situations: several missing levels that must be created in one go, a relative name,
    // and a folder that exists already, which must not count as an error.
    const struct {
        QString typed;
        QString expectedFolder;
    } cases[] = {
        {workPath("neu/tief/unten"), workPath("neu/tief/unten")},
        {"relativ/ordner", workPath("relativ/ordner")},
        {workPath("vorhanden"), workPath("vorhanden")},
    };
    QDir().mkpath(workPath("vorhanden"));
    for (const auto& c : cases) {
        const auto form = showForm();
        form->savepath->setText(QStringLiteral("/before"));
        // The folder shown in the chooser is the base for a relative answer: "relativ/ordner" has
        // to appear below the work folder, although the text field keeps the relative form.
        dialogs->folderShownByChooser = work.path();
        dialogs->folderAnswer = c.typed;
        click(form->Browse);
        EXPECT_TRUE(QFileInfo(c.expectedFolder).isDir()) << c.typed.toStdString();
        EXPECT_EQ(form->savepath->text(), c.typed);
        EXPECT_TRUE(dialogs->errorBoxes.empty());
    }
}

TEST_F(WindowTest, BrowseCancelledKeepsTheFolderText) {
    const auto form = showForm();
    form->savepath->setText(QStringLiteral("/before"));
    // An empty optional means cancelled. It differs from an optional holding an empty string,
    // which is a confirmed dialog without a name and leads to an error box.
    dialogs->folderAnswer = std::nullopt;
    click(form->Browse);
    EXPECT_EQ(form->savepath->text(), QStringLiteral("/before"));
}

TEST_F(WindowTest, AFolderThatCannotBeCreatedShowsTheErrorBoxAndTheWindowCarriesOn) {
    // A plain file stands where a parent folder is needed. No user can create a folder below a
    // file, not even root, so this failure does not depend on the rights the tests run with.
    QFile blocker(workPath("datei"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const struct {
        QString typed;
        QString expectedBox;
    } cases[] = {
        {workPath("datei/unter"),
         "Das Verzeichnis \"" + workPath("datei/unter") + "\" kann nicht angelegt werden."},
        {QString(""), QStringLiteral("Kein Verzeichnisname angegeben.")},
    };
    for (const auto& c : cases) {
        // A fresh form for each case, so the record of error boxes holds only the box of this one
        // click.
        const auto form = showForm();
        form->savepath->setText(QStringLiteral("/before"));
        form->filelist->addItem(QStringLiteral("/a.spe"));
        dialogs->folderAnswer = c.typed;

        click(form->Browse);

        EXPECT_EQ(dialogs->errorBoxes, std::vector<QString>{c.expectedBox});
        EXPECT_EQ(form->savepath->text(), QStringLiteral("/before"));
        EXPECT_TRUE(form->isVisible());
        // Checks that the failure did not leave the window blocked: an ordinary button still
        // works, and a second Browse with a folder that exists replaces the old text.
        click(form->clearlist);
        EXPECT_EQ(form->filelist->count(), 0) << "the window still takes clicks";
        dialogs->folderAnswer = work.path();
        click(form->Browse);
        EXPECT_EQ(form->savepath->text(), work.path()) << "and Browse works again";
    }
}

// ---------------------------------------------------------------- START

TEST_F(WindowTest, StartConvertsTheListReportingStatusProgressAndTheFinalBox) {
    writeSpe(workPath("probe1.spe"), probeFixture().laser(488.0));
    writeSpe(workPath("probe2.SPE"), probeFixture().laser(488.0));
    // The output folder is created beforehand, so the test is about START alone, and the tables
    // can be told from files written beside the inputs.
    QDir().mkpath(workPath("out"));
    const auto form = showForm<RecordingForm>();
    form->filelist->addItems({workPath("probe1.spe"), workPath("probe2.SPE")});
    form->savepath->setText(workPath("out"));

    click(form->start);

    EXPECT_TRUE(QFileInfo(workPath("out/probe1.txt")).size() > 0);
    EXPECT_TRUE(QFileInfo(workPath("out/probe2.txt")).size() > 0);
    // Has to stop the test when nothing was recorded, because front() and back() on an empty
    // vector are undefined.
    ASSERT_FALSE(form->statuses.empty());
    EXPECT_EQ(form->statuses.front(), QStringLiteral("Working..."));
    EXPECT_EQ(form->statuses.back(), QStringLiteral("Ready..."));
    EXPECT_EQ(std::count(form->statuses.begin(), form->statuses.end(), QStringLiteral("Ready...")),
              1);
    // With two entries each finished one is worth 50 percent: 0 at the start, 50, then 100, and
    // back to 0 once the batch is over.
    EXPECT_EQ(form->progressValues, (std::vector<int>{0, 50, 100, 0}));
    EXPECT_EQ(dialogs->messages, (std::vector<std::pair<QString, QString>>{
                                     {QStringLiteral("Convertierung beendet"), "Message"}}));
    EXPECT_TRUE(dialogs->errorBoxes.empty());
    EXPECT_EQ(form->status->text(), QStringLiteral("Ready..."));
    // The label was first sized for "Waiting...". A new text needs a new size, otherwise it would
    // be clipped or leave an empty strip.
    EXPECT_EQ(form->status->size(), form->status->sizeHint()) << "the label follows its text";
    EXPECT_EQ(form->progress->value(), 0);
}

TEST_F(WindowTest, StartWithoutAUnitWritesWavelengthsWithoutAnXLabel) {
    writeSpe(workPath("probe1.spe"), probeFixture().laser(488.0));
    const auto form = showForm();
    form->filelist->addItem(workPath("probe1.spe"));
    // A table is named after its input file, so the two runs over the same file need separate
    // folders, or the second would overwrite the first.
    QDir().mkpath(workPath("nm"));
    QDir().mkpath(workPath("none"));

    form->xeinheit->setCurrentIndex(0);
    form->savepath->setText(workPath("nm"));
    click(form->start);
    // Takes the selection away altogether, which the user interface does not offer as an item of
    // the list.
    form->xeinheit->setCurrentIndex(-1);
    form->savepath->setText(workPath("none"));
    click(form->start);

    const QStringList wavelength = tableLines(workPath("nm/probe1.txt"));
    const QStringList none = tableLines(workPath("none/probe1.txt"));
    ASSERT_GE(wavelength.size(), 2);
    // The equal line count must hold before the loop below indexes both lists with the same
    // number.
    ASSERT_EQ(none.size(), wavelength.size());
    // The table without a unit lacks exactly the x label on its second line; the rest of that line
    // is the same. The loop then shows that the remaining lines are identical, so the x values are
    // wavelengths in both.
    EXPECT_EQ(wavelength[1], QStringLiteral("x-data = Wavelength  [nm] ") + none[1]);
    EXPECT_TRUE(none[1].startsWith(QStringLiteral("y-data"))) << none[1].toStdString();
    for (qsizetype line = 0; line < none.size(); ++line) {
        if (line != 1) {
            EXPECT_EQ(none[line], wavelength[line]) << "line " << line + 1;
        }
    }
}

TEST_F(WindowTest, AFaultInOneFileShowsTheErrorBoxAndTheBatchGoesOn) {
    // The faulty file comes first in the list, so that the table of the second one proves the
    // batch went on after the error.
    writeSpe(workPath("nolaser.spe"), probeFixture().laser(0.0));
    writeSpe(workPath("good.spe"), probeFixture().laser(488.0));
    const auto form = showForm();
    // Relies on the first start selecting Raman shift. With wavelengths the laser line would not
    // be needed and the fault would not occur.
    ASSERT_EQ(form->xeinheit->currentIndex(), 2) << "Raman shift divides by the laser line";
    form->filelist->addItems({workPath("nolaser.spe"), workPath("good.spe")});

    click(form->start);

    EXPECT_EQ(dialogs->errorBoxes,
              std::vector<QString>{QStringLiteral("Gleitkommadivision durch Null.")});
    EXPECT_FALSE(QFile::exists(workPath("nolaser.txt")));
    EXPECT_TRUE(QFile::exists(workPath("good.txt")));
    ASSERT_EQ(dialogs->messages.size(), 1u);
    EXPECT_TRUE(dialogs->messages[0].first.startsWith(QStringLiteral("Convertierung beendet")));
    EXPECT_EQ(form->status->text(), QStringLiteral("Ready..."));
}

// ---------------------------------------------------------------- host operations

TEST_F(WindowTest, NoticeLiesUnderTheAddButtonUntilTheNextRepaint) {
    const auto form = showForm();
    // A reference picture taken before the notice. grab() renders the window anew, so the notice
    // must be part of the window's own painting to appear in the second picture.
    const QImage clean = form->grab().toImage();

    form->drawNotice(10, 10, "Fehler! Datei nicht gefunden!");
    const QImage noticed = form->grab().toImage();

    const QRect button = form->addlist->geometry();
    // The style rounds the button's outline, so the window shows through at its very edge.
    const QRect buttonFace = button.adjusted(2, 2, -2, -2);
    EXPECT_EQ(noticed.copy(buttonFace), clean.copy(buttonFace)) << "the button hides the notice";
    const QFontMetrics metrics(form->font());
    // The part of the text to the right of the button. The button covers x 8 to 120, so the strip
    // begins at 121; a text 160 pixels wide starting at 10 ends at 169, which leaves 10 + 160 -
    // 120 - 1 = 49 pixels.
    const QRect tail(
        button.right() + 1, 10,
        10 + metrics.horizontalAdvance(QStringLiteral("Fehler! Datei nicht gefunden!")) -
            button.right() - 1,
        metrics.height());
    ASSERT_GT(tail.width(), 5) << "part of the text reaches past the button";
    const QImage tailImage = noticed.copy(tail);
    // Looks for one dark and one purely white pixel instead of comparing with a stored picture,
    // because glyph shapes and smoothing differ from one font and platform to the next.
    bool dark = false;
    bool white = false;
    for (int y = 0; y < tailImage.height(); ++y) {
        for (int x = 0; x < tailImage.width(); ++x) {
            const QColor pixel = tailImage.pixelColor(x, y);
            dark = dark || pixel.lightness() < 80;
            white = white || pixel == Qt::white;
        }
    }
    EXPECT_TRUE(dark) << "text in the tail";
    EXPECT_TRUE(white) << "on white cells";
    EXPECT_NE(tailImage, clean.copy(tail));

    // Drops the notice for good: the picture must match the first one in the whole window, not
    // only in the strip.
    form->repaintNow();
    EXPECT_EQ(form->grab().toImage(), clean);
}

TEST_F(WindowTest, MessagesAndErrorsReachTheirBoxes) {
    const auto form = makeForm();
    // Called directly on the form, without a batch, to check only the wording that reaches the
    // dialogs.
    form->showMessage("Falsches Dateiformat", "Message");
    // The two errors differ in their ending: the one ending in a letter gets a full stop, while
    // the one ending in a quotation mark is shown unchanged.
    form->showError("Gleitkommadivision durch Null");
    form->showError("Ungültiger Datentyp für 'x-einheit'");
    EXPECT_EQ(dialogs->messages, (std::vector<std::pair<QString, QString>>{
                                     {QStringLiteral("Falsches Dateiformat"), "Message"}}));
    EXPECT_EQ(dialogs->errorBoxes,
              (std::vector<QString>{QStringLiteral("Gleitkommadivision durch Null."),
                                    QStringLiteral("Ungültiger Datentyp für 'x-einheit'")}));
}

// ---------------------------------------------------------------- settings

TEST_F(WindowTest, FirstStartSelectsRamanShiftAndWritesItAtOnce) {
    const auto form = makeForm();
    EXPECT_EQ(form->xeinheit->currentText(), QStringLiteral("rel. Wellenzahl [1/cm]"));
    // Read before the window is shown or closed, so the value must have been written during
    // construction.
    EXPECT_EQ(config.storedString("x-einheit"), "2");
    EXPECT_EQ(form->lastFolder(), QString());
    EXPECT_TRUE(dialogs->errorBoxes.empty());
}

TEST_F(WindowTest, TheStoredUnitSelectsItsItemAndClosingWritesTheSelection) {
    // The stored text is read as a leading number: "2x" gives 2, "abc" has no digits and gives 0,
    // and a blank before the 0 is accepted. A 7 is a valid number but no position in a list of
    // three, so nothing is selected and closing writes -1 in its place.
    const struct {
        QByteArray stored;
        int selected;
        const char* writtenOnClose;
    } cases[] = {
        {"1", 1, "1"},   {"abc", 0, "0"},  {"2x", 2, "2"},
        {"7", -1, "-1"}, {"-1", -1, "-1"}, {"\" 0\"", 0, "0"},
    };
    for (const auto& c : cases) {
        // A store of its own for each round, so that what one round writes on closing cannot
        // become the next round's starting value.
        TempConfig caseConfig;
        caseConfig.write("lastdir=/data\nx-einheit=" + c.stored + "\n");
        const auto form = showForm();
        EXPECT_EQ(form->xeinheit->currentIndex(), c.selected) << c.stored.toStdString();
        form->close();
        EXPECT_EQ(caseConfig.storedString("x-einheit"), c.writtenOnClose) << c.stored.toStdString();
        // Closing writes the last folder too; unused in this round, it must come out as it went
        // in.
        EXPECT_EQ(caseConfig.storedString("lastdir"), "/data");
    }
}

// The table format's list beside the unit: its words, the stored one selected (txt for anything
// else), written on close, and what START writes.
TEST_F(WindowTest, TheTableFormatIsStoredAndChoosesTheTables) {
    // The last two cases, an unknown word and an empty value, fall back to txt. Closing then
    // stores the word in use, so the unknown one is replaced in the settings.
    const struct {
        QByteArray stored;
        const char* selected;
    } cases[] = {{"csv", "csv"}, {"csv-de", "csv-de"}, {"jcamp", "jcamp"},
                 {"txt", "txt"}, {"xls", "txt"},       {"", "txt"}};
    for (const auto& c : cases) {
        TempConfig caseConfig;
        caseConfig.write("x-einheit=0\nausgabeformat=" + c.stored + "\n");
        const auto form = showForm();
        ASSERT_NE(form->tabellenformat, nullptr);
        EXPECT_EQ(form->tabellenformat->count(), 4);
        EXPECT_EQ(form->tabellenformat->currentText().toStdString(), c.selected)
            << c.stored.toStdString();
        form->close();
        EXPECT_EQ(caseConfig.storedString("ausgabeformat"), QString::fromLatin1(c.selected));
    }
    writeSpe(workPath("probe1.spe"), probeFixture());
    const auto form = showForm();
    form->filelist->addItem(workPath("probe1.spe"));
    form->xeinheit->setCurrentIndex(0);
    // Looked up by its word, so that this part does not depend on the order of the formats in the
    // list.
    form->tabellenformat->setCurrentIndex(form->tabellenformat->findText(QStringLiteral("csv-de")));
    click(form->start);
    const QStringList lines = tableLines(workPath("probe1.csv"));
    ASSERT_GE(lines.size(), 4);
    // The csv-de format separates cells with semicolons because its numbers use the decimal comma:
    // 500.1 and 812 become the row "500,100;812,000".
    EXPECT_EQ(lines[2], QStringLiteral("cm;int1"));
    EXPECT_EQ(lines[3], QStringLiteral("500,100;812,000"));
    EXPECT_FALSE(QFile::exists(workPath("probe1.txt")));
    // Guards the narrow gap in the design: the unit list ends at x 520 and the format list begins
    // at 528, within a window 623 pixels wide.
    EXPECT_FALSE(form->tabellenformat->geometry().intersects(form->xeinheit->geometry()));
    EXPECT_TRUE(QRect(QPoint(0, 0), form->size()).contains(form->tabellenformat->geometry()));
}

TEST_F(WindowTest, ClosingWritesTheUnitTheUserChose) {
    const auto form = showForm();
    form->xeinheit->setCurrentIndex(0);
    form->close();
    EXPECT_EQ(config.storedString("x-einheit"), "0");
}

TEST_F(WindowTest, UnitAndLastFolderSurviveARestart) {
    {
        const auto form = showForm();
        form->xeinheit->setCurrentIndex(1);
        // Even a cancelled Add sets the last folder, here to the one the dialog showed, so no file
        // is needed to get a value into the settings.
        dialogs->filesAnswer = std::nullopt;
        dialogs->folderShownByAdd = work.path();
        click(form->addlist);
        form->close();
    }
    // Stands for the next program start: the first form is gone and the new one knows only what
    // was stored. Its dialogs are new as well, so their record begins with the Add below.
    const auto again = showForm();
    EXPECT_EQ(again->xeinheit->currentIndex(), 1);
    EXPECT_EQ(again->lastFolder(), QDir::toNativeSeparators(work.path()));
    click(again->addlist);
    EXPECT_EQ(dialogs->fileStarts, std::vector<QString>{QDir::toNativeSeparators(work.path())});
}

TEST_F(WindowTest, AValueOfTheWrongTypeShowsTheErrorBoxAndKeepsWhatWasLoaded) {
    // The last folder is read before the unit. In the first case the folder has therefore been
    // loaded when the unit turns out to be a list, since the comma makes QSettings read two
    // values. In the second the byte array stops loading at the folder, and the valid unit after
    // it is not taken over.
    const struct {
        QByteArray file;
        QString expectedBox;
        QString lastFolder;
    } cases[] = {
        {"lastdir=/data\nx-einheit=1, 2\n", "Ungültiger Datentyp für 'x-einheit'", "/data"},
        {"lastdir=@ByteArray(/data)\nx-einheit=1\n", "Ungültiger Datentyp für 'lastdir'", ""},
    };
    for (const auto& c : cases) {
        TempConfig caseConfig;
        caseConfig.write(c.file);
        const auto form = showForm();
        EXPECT_EQ(dialogs->errorBoxes, std::vector<QString>{c.expectedBox});
        EXPECT_EQ(form->lastFolder(), c.lastFolder);
        EXPECT_EQ(form->xeinheit->currentIndex(), -1);
        EXPECT_TRUE(form->isVisible());
    }
}

TEST_F(WindowTest, AStoreThatCannotBeOpenedLoadsAndSavesNothing) {
#ifdef _WIN32
    GTEST_SKIP() << kNoUnopenableStore;
#else
    config.makeUnopenable();
    const auto form = showForm();
    EXPECT_EQ(form->xeinheit->currentIndex(), -1);
    EXPECT_EQ(form->lastFolder(), QString());
    form->xeinheit->setCurrentIndex(1);
    form->close();
    // The path must still be a directory after closing: saving may neither replace what stands
    // there nor report an error about it.
    EXPECT_TRUE(QFileInfo(config.filePath()).isDir());
    EXPECT_TRUE(dialogs->errorBoxes.empty());
#endif
}

// ---------------------------------------------------------------- drops and list editing

// Delivers a drag and its drop as the window system does: to the widget under the point that
// takes drops, or else its nearest parent that does. True when the drop was taken.
bool dropAt(QWidget& window, QPoint at, const QList<QUrl>& urls) {
    // childAt() gives null where only the window itself lies under the point.
    QWidget* target = window.childAt(at);
    if (!target) {
        target = &window;
    }
    // Stopping at the window keeps the walk from running on to a null parent. Whether the window
    // itself takes drops is then decided by the test below.
    while (!target->acceptDrops() && !target->isWindow()) {
        target = target->parentWidget();
    }
    if (!target->acceptDrops()) {
        return false;
    }
    // Events carry positions relative to the widget that receives them, so the point is converted
    // from window coordinates.
    const QPoint local = target->mapFrom(&window, at);
    // The events keep only a pointer to this object, so it has to outlive both of them.
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(local, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // A refused drag enter ends the matter, as on a real desktop: the widget then gets no drop
    // event.
    if (!enter.isAccepted()) {
        return false;
    }
    QDropEvent drop(QPointF(local), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

QUrl fileUrl(const QString& path) {
    return QUrl::fromLocalFile(path);
}

// Creates an empty file, and empties one that exists. That is enough for the drop tests, which
// list paths and convert nothing.
void touch(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

// Usable as a point in the window because the list is a direct child of it: the rectangle at 8, 48
// with 593 by 225 pixels has its centre at 304, 160.
QPoint listCentre(const TForm1& form) {
    return form.filelist->geometry().center();
}

TEST_F(WindowTest, DroppedFilesAndFoldersAreAppendedInTheOrderGiven) {
    ASSERT_TRUE(QDir().mkpath(workPath("scans/deeper")));
    // Mixed on purpose: extensions in different case, a text file, a subfolder, a file without an
    // extension, and numbers whose order differs when read as text.
    for (const char* name : {"x.spe", "noext", "scans/b10.SPE", "scans/b2.spe", "scans/A1.Spe",
                             "scans/notes.txt", "scans/deeper/d.spe"}) {
        touch(workPath(name));
    }
    const auto form = showForm();
    form->appendEntries({QStringLiteral("/old.spe")});

    EXPECT_TRUE(dropAt(
        *form, listCentre(*form),
        {fileUrl(workPath("x.spe")), fileUrl(workPath("scans")), fileUrl(workPath("noext"))}))
        << "onto the list";
    // The point 300, 20 lies above the list and between Add, which ends at x 120, and Clear, which
    // begins at 496, so it hits the window itself.
    EXPECT_TRUE(dropAt(*form, QPoint(300, 20), {fileUrl(workPath("x.spe"))}))
        << "onto the window beside the list";
    EXPECT_FALSE(dropAt(*form, listCentre(*form), {QUrl("https://example.org/y.spe")}))
        << "nothing to take from elsewhere";

    // The dropped items keep their order and the folder is replaced, in its place, by its SPE
    // files. Those are sorted with numbers read as numbers: as plain text b10 would come before
    // b2. The file without an extension is taken because it was dropped itself, while notes.txt is
    // left out because only its folder was.
    const QStringList expected{"/old.spe",
                               listed(workPath("x.spe")),
                               listed(workPath("scans/A1.Spe")),
                               listed(workPath("scans/b2.spe")),
                               listed(workPath("scans/b10.SPE")),
                               listed(workPath("noext")),
                               listed(workPath("x.spe"))};
    EXPECT_EQ(entries(*form), expected) << "a folder: its SPE files by name, not its subfolders";
    for (int row = 0; row < form->filelist->count(); ++row) {
        EXPECT_EQ(form->filelist->item(row)->toolTip(), expected[row]) << "the full path";
    }
}

TEST_F(WindowTest, LongEntriesKeepTheirFileNameInViewWithoutScrollingSideways) {
    const auto form = showForm();
    // Twelve folder names make a path of 287 characters, far wider than the list. Shortening it in
    // the middle keeps both the beginning and the file name visible, and the tool tip gives the
    // rest.
    const QString longPath = "/" + QString("sehr-langer-ordnername/").repeated(12) + "probe1.spe";
    form->appendEntries({longPath, QStringLiteral("/kurz.spe")});
    QTest::qWait(150);  // the list lays out its entries after a short delay
    const QRect shown = form->filelist->visualItemRect(form->filelist->item(0));
    EXPECT_LE(shown.width(), form->filelist->viewport()->width());
    EXPECT_EQ(form->filelist->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(form->filelist->textElideMode(), Qt::ElideMiddle);
    EXPECT_EQ(form->filelist->item(0)->toolTip(), longPath);
}

// A click with Control held toggles a row and leaves the others alone, so the rows must be
// unselected beforehand. The rectangles are in viewport coordinates, hence the clicks go to the
// viewport and the rows must be in view.
void selectRows(TForm1& form, std::initializer_list<int> rows) {
    for (const int row : rows) {
        const QRect item = form.filelist->visualItemRect(form.filelist->item(row));
        QTest::mouseClick(form.filelist->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          item.center());
    }
}

TEST_F(WindowTest, DeleteAndBackspaceRemoveTheSelectedEntries) {
    for (const Qt::Key key : {Qt::Key_Delete, Qt::Key_Backspace}) {
        const auto form = showForm();
        form->appendEntries({"/a.spe", "/b.spe", "/c.spe", "/d.spe", "/e.spe"});
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        selectRows(*form, {1, 3});
        ASSERT_EQ(form->filelist->selectedItems().size(), 2);

        QTest::keyClick(form->filelist, key);

        // Rows 1 and 3 go, leaving a, c and e. The selection then sits on row 1, now held by c, so
        // pressing the key again would remove that entry.
        EXPECT_EQ(entries(*form), QStringList({"/a.spe", "/c.spe", "/e.spe"})) << key;
        ASSERT_EQ(form->filelist->selectedItems().size(), 1);
        EXPECT_EQ(form->filelist->selectedItems()[0]->text(), QStringLiteral("/c.spe"))
            << "the entry that took the first removed one's place, ready for the next key";
    }
}

QStringList actionTexts(const QMenu& menu) {
    QStringList texts;
    for (const QAction* action : menu.actions()) {
        texts.append(action->text());
    }
    return texts;
}

// Right-clicks the list and chooses the menu item by keyboard, as a user would.
QStringList chooseFromListMenu(TForm1& form, const QString& item) {
    QStringList offered;
    // Set up before the menu is opened, because the answer has to be given while the event sent
    // below is still being handled. The list is captured by reference and is filled by the time
    // that call returns.
    whenMenuShows([&offered, item](QMenu* menu) {
        offered = actionTexts(*menu);
        for (QAction* action : menu->actions()) {
            if (action->text() == item) {
                // Makes the item the current one, so that Return triggers it. If no action has the
                // wanted text none is made current here, and the caller sees that from the texts
                // returned.
                menu->setActiveAction(action);
            }
        }
        QTest::keyClick(menu, Qt::Key_Return);
    });
    const QPoint at = form.filelist->viewport()->rect().center();
    // Carries the position twice, in the viewport's coordinates and in those of the screen.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at,
                            form.filelist->viewport()->mapToGlobal(at));
    QApplication::sendEvent(form.filelist->viewport(), &event);
    return offered;
}

TEST_F(WindowTest, TheListsContextMenuRemovesTheSelectedEntriesOrEmptiesTheList) {
    const auto form = showForm();
    form->appendEntries({"/a.spe", "/b.spe", "/c.spe", "/d.spe"});
    selectRows(*form, {0, 2});

    EXPECT_EQ(chooseFromListMenu(*form, QStringLiteral("Entfernen")),
              QStringList({"Vorschau", "Zu einer Tabelle zusammenfassen...", "Ordner überwachen...",
                           "Entfernen", "Liste leeren"}));
    EXPECT_EQ(entries(*form), QStringList({"/b.spe", "/d.spe"}));

    chooseFromListMenu(*form, QStringLiteral("Liste leeren"));
    EXPECT_EQ(form->filelist->count(), 0);
}

// "Zu einer Tabelle zusammenfassen..." asks for the table's file, starting at serie.txt in the
// output folder, and joins the list into it as START runs a batch: one x column, every entry's
// columns headed by its name, the summary box at the end; cancelled, it writes nothing.
TEST_F(WindowTest, TheListsContextMenuJoinsTheEntriesIntoOneTable) {
    writeSpe(workPath("A.spe"), probeFixture().laser(488.0));
    // Two frames of two points each: the second file supplies two intensity columns, so the joined
    // table shows how columns of one file are told apart.
    writeSpe(workPath("B.spe"), probeFixture().laser(488.0).frames(2).samplesU16({1, 2}));
    QDir().mkpath(workPath("out"));
    const auto form = showForm<RecordingForm>();
    form->appendEntries({workPath("A.spe")});
    // Taken from the list's own actions, so its enabled state can be read without opening the
    // menu.
    QAction* join = nullptr;
    for (QAction* action : form->filelist->actions()) {
        if (action->text() == QStringLiteral("Zu einer Tabelle zusammenfassen...")) {
            join = action;
        }
    }
    ASSERT_NE(join, nullptr);
    // Joining needs at least two entries, and the state must follow the list as it grows, without
    // the menu having been opened in between.
    EXPECT_FALSE(join->isEnabled()) << "one entry";
    form->appendEntries({workPath("B.spe")});
    EXPECT_TRUE(join->isEnabled());
    form->savepath->setText(workPath("out"));

    // No answer has been set for the save dialog yet, so this first round is a cancelled one: the
    // suggested path is recorded and the output folder stays empty.
    chooseFromListMenu(*form, join->text());
    EXPECT_EQ(dialogs->saveStarts, std::vector<QString>{workPath("out/serie.txt")});
    EXPECT_TRUE(QDir(workPath("out")).isEmpty()) << "cancelled";
    EXPECT_TRUE(dialogs->messages.empty());

    dialogs->saveAnswer = workPath("out/reihe.txt");
    chooseFromListMenu(*form, join->text());
    const QStringList lines = tableLines(workPath("out/reihe.txt"));
    ASSERT_EQ(lines.size(), 6) << "three heading lines, two rows, the end";
    EXPECT_EQ(lines[0],
              QStringLiteral("A.spe bis B.spe (2 Dateien) Calib from A.spe History Cosm"));
    EXPECT_EQ(lines[2], QStringLiteral("cm\tA.spe:int1\tB.spe:int1\tB.spe:int2"));
    // One x column, one column from A and two from B make four cells; a repeated x column for B
    // would give five.
    EXPECT_EQ(lines[3].split(QLatin1Char('\t')).size(), 4) << "one x cell";
    EXPECT_EQ(QDir(workPath("out")).entryList(QDir::Files), QStringList{"reihe.txt"});
    EXPECT_EQ(form->statuses.back(), QStringLiteral("Ready..."));
    EXPECT_EQ(form->progressValues, (std::vector<int>{0, 50, 100, 0}));
    EXPECT_EQ(dialogs->messages, (std::vector<std::pair<QString, QString>>{
                                     {QStringLiteral("Convertierung beendet"), "Message"}}));
}

// A join that cannot be made says why in the summary box and writes nothing.
TEST_F(WindowTest, AJoinThatCannotBeMadeSaysWhy) {
    writeSpe(workPath("A.spe"), probeFixture().laser(488.0));
    // Only the exposure time differs from the first file, whose 1.0 s is the value the others are
    // measured against. The message therefore names the second file and gives both times.
    writeSpe(workPath("B.spe"), probeFixture().laser(488.0).exposure(2.0f));
    const auto form = showForm();
    form->appendEntries({workPath("A.spe"), workPath("B.spe")});
    dialogs->saveAnswer = workPath("serie.txt");
    chooseFromListMenu(*form, QStringLiteral("Zu einer Tabelle zusammenfassen..."));
    EXPECT_EQ(dialogs->messages,
              (std::vector<std::pair<QString, QString>>{
                  {QStringLiteral("Nichts geschrieben: Belichtungszeit von B.spe weicht ab: 2.0 s "
                                  "statt 1.0 s"),
                   "Message"}}));
    EXPECT_FALSE(QFileInfo::exists(workPath("serie.txt")));
}

// ---------------------------------------------------------------- the window during a batch

// Runs the probe once, from the window's event loop, as it takes the batch's first progress
// report. The batch does not wait for that report, but it still waits for its summary box, which
// comes later: so the batch is still running while the probe runs. The form notes whether it
// showed the batch's status then.
class ProbingForm : public RecordingForm {
  public:
    using RecordingForm::RecordingForm;
    std::function<void()> probe;
    bool probeRanDuringBatch = false;

    void setProgress(int percent) override {
        RecordingForm::setProgress(percent);
        // The base class has just recorded this report, so a count of one means the first. The
        // probe runs inside this call, with the window's thread occupied but free to start an
        // inner event loop.
        if (probe && progressValues.size() == 1) {
            probeRanDuringBatch = status->text() == QStringLiteral("Working...");
            // The probe is taken out and the member cleared before it runs, since it may let
            // further reports through that come back into this method. Clearing is needed because
            // a moved-from std::function is left in an unspecified state.
            const auto run = std::move(probe);
            probe = nullptr;
            run();
        }
    }
};

TEST_F(WindowTest, InputDuringABatchIsDiscarded) {
    writeSpe(workPath("one.spe"), probeFixture().laser(488.0));
    writeSpe(workPath("two.spe"), probeFixture().laser(488.0));
    writeSpe(workPath("dropped.spe"), probeFixture().laser(488.0));
    const auto form = showForm<ProbingForm>();
    form->appendEntries({workPath("one.spe"), workPath("two.spe")});
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    dialogs->filesAnswer = QStringList{workPath("dropped.spe")};
    dialogs->folderAnswer = work.path();
    // Starts as true, so that the check below also fails if the probe never got as far as the
    // drop.
    bool dropTaken = true;
    form->probe = [&] {
        // During a batch this button stops it. The click must therefore not begin a second batch,
        // and the test does not look at which tables were written.
        click(form->start);
        click(form->clearlist);
        click(form->addlist);
        click(form->Browse);
        form->filelist->setFocus();
        form->filelist->setCurrentRow(0);
        QTest::keyClick(form->filelist, Qt::Key_Delete);
        QTest::keyClick(form->savepath, Qt::Key_X);
        dropTaken = dropAt(*form, listCentre(*form), {fileUrl(workPath("dropped.spe"))});
        // The close must be ignored completely: the window stays visible and the settings are not
        // saved, which shows in the last folder still being absent from the store.
        form->close();
    };

    click(form->start);

    EXPECT_TRUE(form->probeRanDuringBatch) << "the window's event loop ran during the batch";
    EXPECT_FALSE(dropTaken);
    EXPECT_EQ(entries(*form), QStringList({workPath("one.spe"), workPath("two.spe")}));
    EXPECT_TRUE(dialogs->fileStarts.empty()) << "no Add";
    EXPECT_TRUE(dialogs->folderStarts.empty()) << "no Browse";
    EXPECT_EQ(form->savepath->text(), QString());
    EXPECT_EQ(dialogs->messages.size(), 1u) << "one batch, one summary";
    EXPECT_EQ(std::count(form->statuses.begin(), form->statuses.end(), QStringLiteral("Ready...")),
              1);
    EXPECT_TRUE(form->isVisible()) << "not closed in the middle of the batch";
    EXPECT_FALSE(config.storedString("lastdir").has_value()) << "nor its settings saved";

    click(form->clearlist);
    EXPECT_EQ(form->filelist->count(), 0) << "input counts again after the batch";
}

// Runs the probe once, from the first box the batch shows, while the batch waits for it.
class BoxProbingForm : public TForm1 {
  public:
    using TForm1::TForm1;
    // Cleared before it is called, so the later boxes of the same batch, and those of a following
    // one, pass straight through to the dialogs.
    std::function<void()> probe;

    void showMessage(const std::string& text, const std::string& caption) override {
        if (probe) {
            const auto run = std::move(probe);
            probe = nullptr;
            run();
        }
        // Reached only after the probe has finished. What the probe does therefore happens before
        // the box is answered, while the batch is held at this entry.
        TForm1::showMessage(text, caption);
    }
};

// During a batch START reads "Abbrechen" in a font that fits it, and a click on it or Escape
// stops the batch after the entry under way (here the first, whose box the batch waits for):
// the entries after it are left undone and the summary says so, while every other control
// still takes no input. Afterwards START is START again and runs the next batch whole.
TEST_F(WindowTest, StartReadsAbbrechenDuringABatchAndAClickOrEscapeStopsIt) {
    SpeFixture wrongFormat = probeFixture();
    // Makes the file one that is refused with a message box. That box is the fixed point at which
    // the batch waits, so the moment of stopping does not depend on timing.
    wrongFormat.identifier(42);
    writeSpe(workPath("bad.spe"), wrongFormat);
    writeSpe(workPath("one.spe"), probeFixture().laser(488.0));
    writeSpe(workPath("two.spe"), probeFixture().laser(488.0));
    const QStringList list{workPath("bad.spe"), workPath("one.spe"), workPath("two.spe")};
    struct Case {
        const char* name;
        std::function<void(TForm1&)> stop;
    };
    for (const Case& c : std::vector<Case>{
             {"a click on START", [](TForm1& form) { click(form.start); }},
             {"Escape on the window", [](TForm1& form) { QTest::keyClick(&form, Qt::Key_Escape); }},
             {"Escape on the list",
              [](TForm1& form) { QTest::keyClick(form.filelist, Qt::Key_Escape); }},
         }) {
        SCOPED_TRACE(c.name);
        // The second batch of the previous round has written these tables. They must be gone
        // before this round can claim that the stopped batch did not write them.
        QFile::remove(workPath("one.txt"));
        QFile::remove(workPath("two.txt"));
        const auto form = showForm<BoxProbingForm>();
        form->appendEntries(list);
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        dialogs->filesAnswer = QStringList{workPath("one.spe")};
        QString caption;
        bool captionFits = false;
        form->probe = [&] {
            caption = form->start->text();
            // Measured with the font START has at that moment: the caption is longer than "START!"
            // and would not fit the button at 32 pixels.
            captionFits =
                QFontMetrics(form->start->font()).horizontalAdvance(caption) < form->start->width();
            click(form->clearlist);
            click(form->addlist);
            c.stop(*form);
        };

        click(form->start);

        EXPECT_EQ(caption, QStringLiteral("Abbrechen"));
        EXPECT_TRUE(captionFits);
        EXPECT_EQ(entries(*form), list) << "Clear and Add took no input";
        EXPECT_TRUE(dialogs->fileStarts.empty());
        EXPECT_FALSE(QFile::exists(workPath("one.txt")));
        EXPECT_FALSE(QFile::exists(workPath("two.txt")));
        ASSERT_EQ(dialogs->messages.size(), 2u);
        EXPECT_EQ(dialogs->messages[0].first, QStringLiteral("Falsches Dateiformat"));
        // The three entries are accounted for: none converted, one failed and two not attempted.
        // An entry that failed before the stop is not listed again among those left undone.
        EXPECT_EQ(dialogs->messages[1].first,
                  "Abgebrochen: 0 von 3 konvertiert\n\nNicht konvertiert (1 von 3):\n" +
                      workPath("bad.spe") +
                      ": Falsches Dateiformat\n\nNicht mehr konvertiert (2 von 3):\n" +
                      workPath("one.spe") + "\n" + workPath("two.spe"));
        EXPECT_EQ(form->start->text(), QStringLiteral("START!"));
        EXPECT_EQ(form->start->font().pixelSize(), 32);
        EXPECT_EQ(form->status->text(), QStringLiteral("Ready..."));

        click(form->start);
        EXPECT_TRUE(QFile::exists(workPath("one.txt"))) << "the next batch runs whole";
        EXPECT_TRUE(QFile::exists(workPath("two.txt")));
        // Two boxes from the stopped batch and two from the full one: the format error appears
        // again, and the summary now has the wording of a batch that ran to its end.
        ASSERT_EQ(dialogs->messages.size(), 4u);
        EXPECT_TRUE(dialogs->messages[3].first.startsWith(QStringLiteral("Convertierung beendet")));
    }
}

// The application asked to quit in the middle of a batch (its event loops all end): the batch
// still gets its reports through and finishes instead of waiting forever for the window.
TEST_F(WindowTest, AQuitDuringABatchLetsTheBatchFinish) {
    writeSpe(workPath("one.spe"), probeFixture().laser(488.0));
    writeSpe(workPath("two.spe"), probeFixture().laser(488.0));
    const auto form = showForm<ProbingForm>();
    form->appendEntries({workPath("one.spe"), workPath("two.spe")});
    // Ends the event loops while the worker still has reports to deliver; the full progress
    // sequence below shows that none was lost.
    form->probe = [] { QCoreApplication::exit(0); };

    click(form->start);

    EXPECT_TRUE(form->probeRanDuringBatch);
    EXPECT_EQ(form->progressValues, (std::vector<int>{0, 50, 100, 0}));
    EXPECT_EQ(dialogs->messages.size(), 1u);
    EXPECT_TRUE(QFile::exists(workPath("one.txt")));
    EXPECT_TRUE(QFile::exists(workPath("two.txt")));

    // Event loops stay ended until the application's own loop has run: run it briefly, so the
    // tests that follow in this process have working loops again.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

// Counts the paint events of the widgets it watches.
class PaintCounter : public QObject {
  public:
    int window = 0;
    int list = 0;
    PaintCounter(QWidget& form, QWidget& listViewport) : form_(form), list_(listViewport) {
        form.installEventFilter(this);
        listViewport.installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            // A comparison adds one when it holds and zero otherwise, so a paint event of either
            // widget raises only its own counter.
            window += watched == &form_;
            list += watched == &list_;
        }
        // Returning false passes the event on; with true the widgets would not be painted at all.
        return false;
    }

  private:
    QWidget& form_;
    QWidget& list_;
};

TEST_F(WindowTest, TheWindowAndItsListPaintWhileABatchRuns) {
    writeSpe(workPath("one.spe"), probeFixture().laser(488.0));
    writeSpe(workPath("two.spe"), probeFixture().laser(488.0));
    const auto form = showForm<ProbingForm>();
    form->appendEntries({workPath("one.spe"), workPath("two.spe")});
    PaintCounter paints(*form, *form->filelist->viewport());
    // Set to values that cannot occur as counts, so a failure message shows whether the probe ever
    // ran.
    int windowPaintsBefore = -1;
    int listPaintsBefore = -1;
    bool painted = false;
    form->probe = [&] {
        // Minimised and restored, as far as the window's contents are concerned.
        windowPaintsBefore = paints.window;
        listPaintsBefore = paints.list;
        form->hide();
        form->show();
        // Waits by running the event loop until both counters have risen above the values taken
        // before hiding, or gives up after Qt's default time and returns false.
        painted = QTest::qWaitFor(
            [&] { return paints.window > windowPaintsBefore && paints.list > listPaintsBefore; });
    };

    click(form->start);

    EXPECT_TRUE(form->probeRanDuringBatch);
    EXPECT_TRUE(painted) << "window " << windowPaintsBefore << " -> " << paints.window << ", list "
                         << listPaintsBefore << " -> " << paints.list;
    EXPECT_EQ(dialogs->messages.size(), 1u);
}

// ---------------------------------------------------------------- watching a folder

// Runs the probe once, from the window's event loop, as the window shows that it watches.
class WatchProbingForm : public RecordingForm {
  public:
    using RecordingForm::RecordingForm;
    std::function<void()> probe;

    void setStatus(const std::string& text) override {
        RecordingForm::setStatus(text);
        // The text is the signal that the watch has begun. The member is cleared before the call,
        // as the probe itself runs an event loop in which further status reports arrive.
        if (probe && text == "Watching...") {
            const auto run = std::move(probe);
            probe = nullptr;
            run();
        }
    }
};

// "Ordner überwachen..." asks for the folder (creating it, as the chooser agreed), then watches
// it with the window's unit, table format and output folder: the title names the folder, START
// reads "Überwachung beenden" and the other controls take no input; a file written into the
// folder is converted and appended to the list. A click on START, Escape or closing the window
// ends the watch: the summary box, and the window as it was (closed, where that was asked).
TEST_F(WindowTest, AWatchedFolderIsConvertedAndListedUntilTheWatchIsEnded) {
    struct Case {
        const char* name;
        std::function<void(TForm1&)> end;
        bool closes;
    };
    int round = 0;
    for (const Case& c : std::vector<Case>{
             {"a click on START", [](TForm1& form) { click(form.start); }, false},
             {"Escape", [](TForm1& form) { QTest::keyClick(&form, Qt::Key_Escape); }, false},
             {"closing the window", [](TForm1& form) { form.close(); }, true},
         }) {
        SCOPED_TRACE(c.name);
        // A folder of its own for each case, not there yet.
        const QString watched = workPath(QStringLiteral("messung%1").arg(++round));
        const QString tables = workPath(QStringLiteral("tabellen"));
        QDir().mkpath(tables);
        QFile::remove(tables + "/probe1.csv");
        const auto form = showForm<WatchProbingForm>();
        // Names a file that does not exist. It stays in the list untouched: the watch converts
        // what turns up in the folder, and the summary counts one file only.
        form->appendEntries({workPath("before.spe")});
        form->savepath->setText(tables);
        form->xeinheit->setCurrentIndex(0);  // nm
        form->tabellenformat->setCurrentIndex(form->tabellenformat->findText("csv"));
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        // Noted beforehand, so that the title during the watch can be checked as this text plus
        // the folder, and the title afterwards as this text again.
        const QString title = form->windowTitle();
        dialogs->folderAnswer = watched;
        QString titleWatching;
        QString caption;
        bool captionFits = false;
        bool statusFits = false;
        bool convertedAndListed = false;
        QStringList table;
        form->probe = [&] {
            titleWatching = form->windowTitle();
            caption = form->start->text();
            captionFits =
                QFontMetrics(form->start->font()).horizontalAdvance(caption) < form->start->width();
            statusFits = form->status->geometry().right() < form->width();
            writeSpe(watched + "/probe1.spe", probeFixture().laser(488.0));
            // Two rows mean the old entry plus the new file. The limit of 20 seconds is generous
            // because the file has to be noticed, converted and reported first.
            convertedAndListed =
                QTest::qWaitFor([&] { return form->filelist->count() == 2; }, 20000);
            // Read as soon as the entry is listed, so the table has to be complete before the
            // window appends its row.
            table = tableLines(tables + "/probe1.csv");
            click(form->clearlist);
            // The watch has no end of its own, so the menu choice below returns only because of
            // this step.
            c.end(*form);
        };

        chooseFromListMenu(*form, QStringLiteral("Ordner überwachen..."));

        EXPECT_EQ(dialogs->folderStarts.size(), 1u);
        EXPECT_EQ(titleWatching, title + " - Überwache " + listed(watched));
        EXPECT_EQ(caption, QStringLiteral("Überwachung beenden"));
        EXPECT_TRUE(captionFits);
        EXPECT_TRUE(statusFits) << "the status line shows \"Watching...\" whole";
        EXPECT_TRUE(convertedAndListed);
        EXPECT_EQ(entries(*form),
                  QStringList({workPath("before.spe"), listed(watched + "/probe1.spe")}))
            << "appended once; Clear took no input";
        ASSERT_GE(table.size(), 4) << "the table in the output folder, in the chosen format";
        EXPECT_TRUE(table[1].contains(QStringLiteral("Wavelength"))) << table[1].toStdString();
        EXPECT_TRUE(table[3].contains(QStringLiteral(","))) << table[3].toStdString();
        // The output folder and the format chosen in the window apply: nothing may land beside the
        // input under the default format.
        EXPECT_FALSE(QFile::exists(watched + "/probe1.txt"));
        ASSERT_EQ(dialogs->messages.size(), 1u);
        EXPECT_EQ(dialogs->messages[0].first,
                  QStringLiteral("Überwachung beendet: 1 Datei konvertiert"));
        EXPECT_EQ(form->isVisible(), !c.closes);
        EXPECT_EQ(form->windowTitle(), title);
        EXPECT_EQ(form->start->text(), QStringLiteral("START!"));
        EXPECT_EQ(form->start->font().pixelSize(), 32);
        EXPECT_EQ(form->status->text(), QStringLiteral("Ready..."));
        EXPECT_EQ(form->progress->value(), 0);
        click(form->clearlist);
        EXPECT_EQ(form->filelist->count(), 0) << "input counts again after the watch";
    }
}

// The application asked to quit during a watch (its event loops all end): the watch, which has no
// end of its own, is ended, and the window's handler returns.
TEST_F(WindowTest, AQuitDuringAWatchEndsIt) {
    const auto form = showForm<WatchProbingForm>();
    dialogs->folderAnswer = work.path();
    bool probed = false;
    // Quits as soon as the watch is shown, before any file has arrived, which accounts for the
    // zero in the summary.
    form->probe = [&probed] {
        probed = true;
        QCoreApplication::exit(0);
    };

    chooseFromListMenu(*form, QStringLiteral("Ordner überwachen..."));

    EXPECT_TRUE(probed);
    ASSERT_EQ(dialogs->messages.size(), 1u);
    EXPECT_EQ(dialogs->messages[0].first,
              QStringLiteral("Überwachung beendet: 0 Dateien konvertiert"));

    // As after a quit during a batch: the application's own loop runs briefly, so that the tests
    // that follow in this process have working loops again.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

// A host that notes on which thread each call ran.
class ThreadNotingHost : public quenlix::testing::RecordingSurface {
  public:
    std::vector<QThread*> threads;
    void setStatus(const std::string& text) override {
        threads.push_back(QThread::currentThread());
        RecordingSurface::setStatus(text);
    }
    void showMessage(const std::string& text, const std::string& caption) override {
        threads.push_back(QThread::currentThread());
        RecordingSurface::showMessage(text, caption);
    }
    void showError(const std::string& message) override {
        threads.push_back(QThread::currentThread());
        RecordingSurface::showError(message);
    }
};

// The test's own thread plays the window's thread: the context object lives on it, and its event
// loop runs while a worker makes the calls.
TEST(WindowThreadHost, RunsEveryCallOnTheWindowsThreadInOrder) {
    QObject context;
    ThreadNotingHost target;
    quenlix::WindowThreadHost host(context, target);
    QEventLoop untilDone;
    std::thread worker([&] {
        host.setStatus("Working...");
        host.setProgress(50);
        host.repaintNow();
        host.drawNotice(10, 10, "Fehler!");
        host.showError("Gleitkommadivision durch Null");
        host.showMessage("Convertierung beendet", "Message");
        // Queued, so that the request is delivered inside the loop after the calls before it. A
        // direct quit from the worker could come before the loop has started and would then be
        // lost.
        QMetaObject::invokeMethod(&untilDone, &QEventLoop::quit, Qt::QueuedConnection);
    });
    untilDone.exec();
    worker.join();
    EXPECT_EQ(target.calls, (std::vector<std::string>{"status Working...", "progress 50", "repaint",
                                                      "notice 10,10 Fehler!",
                                                      "error Gleitkommadivision durch Null",
                                                      "message [Message] Convertierung beendet"}));
    // Three entries for the status, the error and the message, the calls that the target notes
    // with their thread.
    EXPECT_EQ(target.threads, std::vector<QThread*>(3, context.thread()));
}

// Runs `reports` on a thread of its own while the window's thread does not take events, then
// lets the window's thread take what was posted. The reports must not wait for the window.
void reportWhileTheWindowIsBusy(const std::function<void()>& reports) {
    std::promise<void> done;
    std::thread worker([&] {
        reports();
        done.set_value();
    });
    std::future<void> finished = done.get_future();
    // The window's thread blocks here and takes no events, so the worker can finish in this time
    // only if its reports are posted without waiting. The long limit keeps a slow machine from
    // failing the test.
    const bool finishedAlone =
        finished.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    // A host that waits for the window gets its answers now, so that the worker can end.
    while (finished.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        QCoreApplication::processEvents();
    }
    // Joined before the ASSERT, which may leave the function: destroying a std::thread that is
    // still joinable ends the program.
    worker.join();
    ASSERT_TRUE(finishedAlone) << "the reports waited for the busy window";
    // Delivers what the worker posted, so callers find the complete record when this function
    // returns.
    QCoreApplication::sendPostedEvents();
}

TEST(WindowThreadHost, StatusProgressAndRepaintDoNotWaitForTheWindowAndRepaintsAreCoalesced) {
    QObject context;
    quenlix::testing::RecordingSurface target;
    // An interval of one hour rules out a second repaint falling due on its own during the test.
    quenlix::WindowThreadHost host(context, target, std::chrono::hours(1));
    reportWhileTheWindowIsBusy([&] {
        for (int entry = 0; entry < 1000; ++entry) {
            host.setProgress(entry % 101);
            host.repaintNow();
            host.setStatus("entry " + std::to_string(entry));
        }
    });
    std::vector<std::string> expected;
    for (int entry = 0; entry < 1000; ++entry) {
        expected.push_back("progress " + std::to_string(entry % 101));
        // The first repaint is posted between the progress and the status of entry 0 and is still
        // waiting when the other 999 are asked for, so it stands for them too. The record thus has
        // 2001 calls: 1000 progress, 1000 status and one repaint.
        if (entry == 0) {
            expected.push_back("repaint");
        }
        expected.push_back("status entry " + std::to_string(entry));
    }
    EXPECT_EQ(target.calls, expected)
        << "every status and progress in order, one repaint for all that waited";
}

TEST(WindowThreadHost, ARepaintStillDueIsDoneBeforeANoticeOrBoxAndOnceTheIntervalIsUp) {
    struct Case {
        const char* name;
        std::function<void(quenlix::WindowSurface&)> last;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"notice",
         [](auto& host) { host.drawNotice(10, 10, "Fehler!"); },
         {"repaint", "repaint", "notice 10,10 Fehler!"}},
        {"message",
         [](auto& host) { host.showMessage("Convertierung beendet", "Message"); },
         {"repaint", "repaint", "message [Message] Convertierung beendet"}},
        {"error",
         [](auto& host) { host.showError("Gleitkommadivision durch Null"); },
         {"repaint", "repaint", "error Gleitkommadivision durch Null"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QObject context;
        quenlix::testing::RecordingSurface target;
        // With an hour between repaints the second one cannot come by itself. It appears in the
        // record only if the notice or box brings it forward, which matters because a repaint
        // arriving later would wipe the notice.
        quenlix::WindowThreadHost host(context, target, std::chrono::hours(1));
        QEventLoop untilDone;
        std::thread worker([&] {
            host.repaintNow();
            // Waits for the first repaint, so that the second one falls within the interval.
            host.showMessage("", "first");
            // Asked for within the interval and therefore held back; the next call has to carry it
            // out first and then do its own work.
            host.repaintNow();
            c.last(host);
            QMetaObject::invokeMethod(&untilDone, &QEventLoop::quit, Qt::QueuedConnection);
        });
        untilDone.exec();
        worker.join();
        // The record reads repaint, first box, repaint, last call. The box at index 1 only served
        // to wait and is taken out, leaving the three calls the case lists.
        target.calls.erase(target.calls.begin() + 1);  // the first box
        EXPECT_EQ(target.calls, c.expected);
    }

    QObject context;
    quenlix::testing::RecordingSurface target;
    // A short interval now, and no notice or box: the second request has to be carried out once
    // the time has passed. The comparison below keeps running the event loop while it waits, which
    // a timer needs.
    quenlix::WindowThreadHost host(context, target, std::chrono::milliseconds(20));
    reportWhileTheWindowIsBusy([&] { host.repaintNow(); });
    reportWhileTheWindowIsBusy([&] { host.repaintNow(); });
    QTRY_COMPARE(target.calls.size(), 2u);
    EXPECT_EQ(target.calls, (std::vector<std::string>{"repaint", "repaint"}))
        << "the last repaint asked for is done once its interval is up";
}

// ---------------------------------------------------------------- failures that say why

TEST_F(WindowTest, TheSummaryGivesTheCauseOfEachDivisionByZero) {
    writeSpe(workPath("nolaser.spe"), probeFixture().laser(0.0));
    // The laser line is valid here, so this division by zero has another cause than the first
    // file's, and the summary must tell the two apart although their error boxes read the same.
    writeSpe(workPath("nocalibration.spe"), probeFixture().laser(488.0).calibration({0.0}));
    writeSpe(workPath("good.spe"), probeFixture().laser(488.0));
    const auto form = showForm();
    ASSERT_EQ(form->xeinheit->currentIndex(), 2);
    form->appendEntries(
        {workPath("nolaser.spe"), workPath("nocalibration.spe"), workPath("good.spe")});

    click(form->start);

    EXPECT_EQ(dialogs->errorBoxes,
              std::vector<QString>(2, QStringLiteral("Gleitkommadivision durch Null.")))
        << "the box during the batch keeps the bare message";
    ASSERT_EQ(dialogs->messages.size(), 1u);
    EXPECT_EQ(dialogs->messages[0].first,
              "Convertierung beendet\n\nNicht konvertiert (2 von 3):\n" + workPath("nolaser.spe") +
                  ": Gleitkommadivision durch Null (Laserlinie 0 nm)\n" +
                  workPath("nocalibration.spe") +
                  ": Gleitkommadivision durch Null (keine Wellenlängenkalibrierung)");
    EXPECT_TRUE(QFile::exists(workPath("good.txt")));
}

#ifndef _WIN32
constexpr uid_t kNobody = 65534;

// Runs this one test again in a new process of this program as uid/gid 65534, which cannot read
// a file that is not its own and not readable by others. Its output lands in `log`.
int runThisTestAsNobody(const std::string& log) {
    // Limits the new process to the test that is running, built from the names of its suite and
    // itself, so that renaming the test needs no change here.
    const std::string filter = std::string("--gtest_filter=") +
                               ::testing::UnitTest::GetInstance()->current_test_suite()->name() +
                               "." +
                               ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Resolved before the fork, because building strings allocates memory and the child must not
    // do that.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // Opened while still root: the child inherits the descriptor and can write its output even
    // where uid 65534 could not open the file.
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0) {
        return -1;
    }
    const pid_t child = fork();
    if (child == 0) {
        // Only system calls between fork and exec: this process has threads.
        if (dup2(out, STDOUT_FILENO) < 0 || dup2(out, STDERR_FILENO) < 0 ||
            setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) {
            // Groups and gid are given up before the uid, since a process that is no longer root
            // may not change them. The status 97 tells the caller that the switch failed; _exit
            // ends the child without running the parent's exit handlers or flushing its buffers a
            // second time.
            _exit(97);
        }
        execl(self.c_str(), self.c_str(), filter.c_str(), static_cast<char*>(nullptr));
        // Reached only when exec failed, as a successful one does not return.
        _exit(98);
    }
    close(out);
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal has no exit status and is reported as -1, which the caller treats
    // as a failure and not as a reason to skip.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
#endif

TEST_F(WindowTest, TheSummaryTellsAnUnreadableInputFromAMissingOne) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows (Wine): a file's read right is the build machine's, where the "
                    "tests run as root, who reads every file";
#else
    // The process started here has another effective uid, so it passes this branch by and runs the
    // actual check below; the test cannot start itself without end.
    if (geteuid() == 0) {
        // Root reads any file: the check needs an unprivileged user.
        const QString log = workPath("as-nobody.log");
        const int status = runThisTestAsNobody(log.toStdString());
        QFile output(log);
        output.open(QIODevice::ReadOnly);
        const QString text = QString::fromUtf8(output.readAll());
        if (status == 97 || status == 98) {
            GTEST_SKIP() << "cannot run this test again as uid 65534 (status " << status << ")";
        }
        EXPECT_EQ(status, 0) << text.toStdString();
        // A skipped test also exits with 0, so the status alone would not show that the check took
        // place.
        EXPECT_TRUE(text.contains(QStringLiteral("[  PASSED  ] 1 test")))
            << "run, not skipped, as uid 65534:\n"
            << text.toStdString();
        return;
    }
    writeSpe(workPath("locked.spe"), probeFixture().laser(488.0));
    // Leaves the owner only the right to write. The file exists and is complete, so reading fails
    // because of the rights and not because of its content.
    ASSERT_TRUE(QFile::setPermissions(workPath("locked.spe"), QFile::WriteOwner));
    const auto form = showForm();
    form->appendEntries({workPath("locked.spe"), workPath("missing.spe")});

    click(form->start);

    // The two entries fail at the same step, opening the input, and the summary has to give each
    // its own reason.
    ASSERT_EQ(dialogs->messages.size(), 1u);
    EXPECT_EQ(dialogs->messages[0].first,
              "Convertierung beendet\n\nNicht konvertiert (2 von 2):\n" + workPath("locked.spe") +
                  ": Datei kann nicht gelesen werden\n" + workPath("missing.spe") +
                  ": Datei nicht gefunden");
#endif
}

}  // namespace
