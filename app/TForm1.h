#pragma once

#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "BatchRunner.h"
#include "SettingsStore.h"
#include "UserDialogs.h"
#include "WindowSurface.h"
#include "batch/Batch.h"
#include "join/SeriesJoin.h"
#include "table/TableFormat.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;

namespace quenlix {

// The program's one window: the file list, the output folder, the x unit, the table format and
// START. START runs the
// batch through the window's BatchRunner; the window is the surface the batch is shown on.
class TForm1 : public QWidget, public WindowSurface {
    Q_OBJECT

  public:
    explicit TForm1(std::unique_ptr<UserDialogs> dialogs,
                    std::unique_ptr<SettingsStore> settings = makeSettingsStore());
    ~TForm1() override;

    QPushButton* addlist = nullptr;
    QPushButton* clearlist = nullptr;
    QListWidget* filelist = nullptr;
    QPushButton* start = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* savepath = nullptr;
    QPushButton* Browse = nullptr;
    QLabel* Label2 = nullptr;
    QComboBox* xeinheit = nullptr;
    // The table format: its words ("txt", "csv", "csv-de", "jcamp"), beside the unit.
    QComboBox* tabellenformat = nullptr;
    QProgressBar* progress = nullptr;
    QLabel* status = nullptr;

    // The folder the Add dialog and the folder chooser start from.
    const QString& lastFolder() const { return lastFolder_; }

    // Appends the paths to the list in the order given, as they are: never sorted or merged;
    // nothing is converted until START.
    void appendEntries(const QStringList& paths);
    // Removes the selected entries and selects the one that took the first one's place.
    void removeSelectedEntries();
    // Opens the preview of the current entry (a double-click's, the context menu's).
    void previewCurrentEntry();
    // Asks for a file and joins every entry into that one table, run as START runs a batch
    // (the list's context menu, from two entries on).
    void joinEntries();
    // Asks for a folder and watches it until START (or Escape, or closing the window) ends the
    // watch: each file written into it is converted with the window's unit, table format and
    // output folder, and listed (the list's context menu, "Ordner überwachen...").
    void watchFolderClick();

    void addlistClick();
    void clearlistClick();
    void BrowseClick();
    void startClick();
    void FormCreate();
    void FormClose();

    void setStatus(const std::string& text) override;
    void setProgress(int percent) override;
    void repaintNow() override;
    void showMessage(const std::string& text, const std::string& caption) override;
    void drawNotice(int x, int y, const std::string& text) override;
    void showError(const std::string& message) override;
    void appendEntry(const std::string& path) override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    struct Notice {
        QPoint at;
        QString text;
    };

    void createControls();
    void createInputControls();
    void createListActions();
    void updateListActions();
    void createOutputControls();
    void setDesignedTabOrder();
    void connectHandlers();
    void runHandler(void (TForm1::*handler)());
    void selectUnit(int index);
    void selectFormat(const QString& word);
    TableFormat chosenFormat() const;
    QString joinedTableStart(TableFormat format) const;
    QRect noticeCells(const Notice& notice) const;

    std::unique_ptr<UserDialogs> dialogs_;
    std::unique_ptr<SettingsStore> settings_;
    QString lastFolder_;
    std::vector<Notice> notices_;
    QAction* previewEntry_ = nullptr;
    QAction* joinEntries_ = nullptr;
    QAction* watchFolder_ = nullptr;
    QAction* removeEntries_ = nullptr;
    QAction* clearEntries_ = nullptr;
    BatchRunner batch_;
    bool watching_ = false;         // the work batch_ runs is a watch
    bool closeAfterWatch_ = false;  // the window was asked to close during the watch
};

}  // namespace quenlix
