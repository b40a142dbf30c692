#include "TForm1.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QListWidgetItem>
#include <QMimeData>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSize>
#include <QStyledItemDelegate>
#include <algorithm>
#include <exception>
#include <functional>
#include <stdexcept>
#include <utility>

#include "DroppedFiles.h"
#include "PreviewWindow.h"
#include "ProgramInfo.h"
#include "UnitList.h"
#include "WindowWatchReport.h"
#include "outcome/Messages.h"

namespace quenlix {

namespace {

constexpr int kItemHeight = 13;

// The list box and the drop-down list draw rows of one fixed height, whatever the style gives.
class FixedRowHeight : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), kItemHeight};
    }
};

// List entries one row high and as wide as the list shows them, so a long path loses characters
// from its middle (keeping the file name at its end in view) instead of scrolling sideways.
class ListEntryDelegate : public FixedRowHeight {
  public:
    explicit ListEntryDelegate(QListWidget* list) : FixedRowHeight(list), list_(list) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {list_->viewport()->width(), FixedRowHeight::sizeHint(option, index).height()};
    }

  private:
    QListWidget* list_;
};

QFont pixelFont(const QString& family, int pixelHeight) {
    QFont font(family);
    font.setPixelSize(pixelHeight);
    return font;
}

// The window was laid out for "MS Sans Serif". Where it is missing, Arial's metric
// twin keeps the texts inside their controls; the general fallback font is wider and clips.
void preferMetricTwin() {
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
}

template <typename Control>
Control* place(Control* control, const char* name, QRect geometry) {
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(geometry);
    return control;
}

// Labels are placed by their top-left corner and take the size of their text.
QLabel* placeLabel(QWidget* parent, const char* name, QPoint at, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->move(at);
    label->adjustSize();
    return label;
}

void createFolder(const QString& name) {
    if (name.isEmpty()) {
        throw std::runtime_error("Kein Verzeichnisname angegeben");
    }
    if (!QDir().mkpath(name)) {
        throw std::runtime_error(QStringLiteral("Das Verzeichnis \"%1\" kann nicht angelegt werden")
                                     .arg(name)
                                     .toStdString());
    }
}

// While it lives, the button reads `stop` (stopCaption(), watchStopCaption()) in a font of its
// family small enough for the caption to fit its face (START's 32-pixel Arial takes "START!" but
// not the longer captions); then its caption and font go back.
class StopCaption {
  public:
    StopCaption(QPushButton& button, const std::string& stop)
        : button_(button), text_(button.text()), font_(button.font()) {
        const QString caption = QString::fromStdString(stop);
        const int room = button.width() - kCaptionMargin;
        QFont font = font_;
        while (font.pixelSize() > kSmallestPixels &&
               QFontMetrics(font).horizontalAdvance(caption) > room) {
            font.setPixelSize(font.pixelSize() - 1);
        }
        button.setFont(font);
        button.setText(caption);
    }
    ~StopCaption() {
        button_.setText(text_);
        button_.setFont(font_);
    }
    StopCaption(const StopCaption&) = delete;
    StopCaption& operator=(const StopCaption&) = delete;

  private:
    // The button's frame and a little air on either side.
    static constexpr int kCaptionMargin = 16;
    static constexpr int kSmallestPixels = 11;

    QPushButton& button_;
    QString text_;
    QFont font_;
};

// While it lives, the window's title names the folder it watches; then it goes back.
class WatchTitle {
  public:
    WatchTitle(QWidget& window, const QString& folder)
        : window_(window), title_(window.windowTitle()) {
        window.setWindowTitle(title_ + QStringLiteral(" - Überwache ") + folder);
    }
    ~WatchTitle() { window_.setWindowTitle(title_); }
    WatchTitle(const WatchTitle&) = delete;
    WatchTitle& operator=(const WatchTitle&) = delete;

  private:
    QWidget& window_;
    QString title_;
};

// Set while it lives.
class Raised {
  public:
    explicit Raised(bool& flag) : flag_(flag) { flag_ = true; }
    ~Raised() { flag_ = false; }
    Raised(const Raised&) = delete;
    Raised& operator=(const Raised&) = delete;

  private:
    bool& flag_;
};

}  // namespace

TForm1::TForm1(std::unique_ptr<UserDialogs> dialogs, std::unique_ptr<SettingsStore> settings)
    : dialogs_(std::move(dialogs)), settings_(std::move(settings)), batch_(*this, *this) {
    preferMetricTwin();
    setWindowTitle(QStringLiteral(" ") + QString::fromUtf8(kApplicationName));
    // Files and folders dropped anywhere on the window, the list included, join the list.
    setAcceptDrops(true);
    setFont(pixelFont(QStringLiteral("MS Sans Serif"), 11));
    // The client area inside a window frame of 631 x 408.
    resize(623, 381);
    move(159, 137);
    createControls();
    setDesignedTabOrder();
    connectHandlers();
    start->setFocus();
    runHandler(&TForm1::FormCreate);
}

TForm1::~TForm1() {
    // The list empties itself as Qt takes the window apart, after this part of it is gone.
    QObject::disconnect(filelist->model(), nullptr, this, nullptr);
    QObject::disconnect(filelist, nullptr, this, nullptr);
}

void TForm1::createControls() {
    createInputControls();
    createOutputControls();
}

void TForm1::createInputControls() {
    addlist = place(new QPushButton(QStringLiteral("Add"), this), "addlist", {8, 8, 113, 33});
    clearlist =
        place(new QPushButton(QStringLiteral("Clear"), this), "clearlist", {496, 8, 105, 33});
    filelist = place(new QListWidget(this), "filelist", {8, 48, 593, 225});
    filelist->setSelectionMode(QAbstractItemView::ExtendedSelection);
    filelist->setSortingEnabled(false);
    filelist->setUniformItemSizes(true);
    filelist->setItemDelegate(new ListEntryDelegate(filelist));
    filelist->setTextElideMode(Qt::ElideMiddle);
    filelist->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Entries take the new width when the vertical scroll bar comes or goes.
    filelist->setResizeMode(QListView::Adjust);
    createListActions();
}

void TForm1::createListActions() {
    previewEntry_ = new QAction(QStringLiteral("Vorschau"), filelist);
    joinEntries_ = new QAction(QStringLiteral("Zu einer Tabelle zusammenfassen..."), filelist);
    watchFolder_ = new QAction(QStringLiteral("Ordner überwachen..."), filelist);
    removeEntries_ = new QAction(QStringLiteral("Entfernen"), filelist);
    removeEntries_->setShortcuts({QKeySequence(Qt::Key_Delete), QKeySequence(Qt::Key_Backspace)});
    removeEntries_->setShortcutContext(Qt::WidgetShortcut);
    clearEntries_ = new QAction(QStringLiteral("Liste leeren"), filelist);
    filelist->addActions(
        {previewEntry_, joinEntries_, watchFolder_, removeEntries_, clearEntries_});
    filelist->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(previewEntry_, &QAction::triggered, this,
            [this] { runHandler(&TForm1::previewCurrentEntry); });
    connect(joinEntries_, &QAction::triggered, this, [this] { runHandler(&TForm1::joinEntries); });
    connect(filelist, &QListWidget::itemDoubleClicked, this,
            [this] { runHandler(&TForm1::previewCurrentEntry); });
    connect(watchFolder_, &QAction::triggered, this,
            [this] { runHandler(&TForm1::watchFolderClick); });
    connect(removeEntries_, &QAction::triggered, this,
            [this] { runHandler(&TForm1::removeSelectedEntries); });
    connect(clearEntries_, &QAction::triggered, this,
            [this] { runHandler(&TForm1::clearlistClick); });
    connect(filelist, &QListWidget::itemSelectionChanged, this, &TForm1::updateListActions);
    connect(filelist, &QListWidget::currentItemChanged, this, &TForm1::updateListActions);
    connect(filelist->model(), &QAbstractItemModel::rowsInserted, this, &TForm1::updateListActions);
    connect(filelist->model(), &QAbstractItemModel::rowsRemoved, this, &TForm1::updateListActions);
    connect(filelist->model(), &QAbstractItemModel::modelReset, this, &TForm1::updateListActions);
    updateListActions();
}

void TForm1::updateListActions() {
    previewEntry_->setEnabled(filelist->currentItem() != nullptr);
    joinEntries_->setEnabled(filelist->count() >= 2);
    removeEntries_->setEnabled(!filelist->selectedItems().isEmpty());
    clearEntries_->setEnabled(filelist->count() > 0);
}

void TForm1::createOutputControls() {
    start = place(new QPushButton(QStringLiteral("START!"), this), "start", {8, 288, 137, 57});
    start->setFont(pixelFont(QStringLiteral("Arial"), 32));
    Label1 = placeLabel(this, "Label1", {240, 288}, QStringLiteral("Save to:"));
    savepath = place(new QLineEdit(this), "savepath", {304, 288, 217, 21});
    Browse = place(new QPushButton(QStringLiteral("Browse"), this), "Browse", {528, 288, 73, 25});
    Label2 = placeLabel(this, "Label2", {240, 320}, QStringLiteral("x-Einheit:"));
    xeinheit = place(new QComboBox(this), "xeinheit", {304, 320, 217, 21});
    xeinheit->setEditable(false);
    xeinheit->setItemDelegate(new FixedRowHeight(xeinheit));
    xeinheit->addItems(unitListLabels());
    xeinheit->setCurrentIndex(-1);
    // In the free place right of the unit, under Browse: the window keeps its layout.
    tabellenformat = place(new QComboBox(this), "tabellenformat", {528, 320, 73, 21});
    tabellenformat->setEditable(false);
    tabellenformat->setItemDelegate(new FixedRowHeight(tabellenformat));
    for (const TableFormat format :
         {TableFormat::Text, TableFormat::Csv, TableFormat::CsvGerman, TableFormat::Jcamp}) {
        const std::string_view word = tableFormatWord(format);
        tabellenformat->addItem(
            QString::fromLatin1(word.data(), static_cast<qsizetype>(word.size())));
    }
    tabellenformat->setToolTip(
        QStringLiteral("Tabellenformat: txt (Tabulatoren), csv (Komma), "
                       "csv-de (Semikolon, Dezimalkomma), jcamp (JCAMP-DX)"));
    tabellenformat->setCurrentIndex(0);
    progress = place(new QProgressBar(this), "progress", {8, 360, 521, 17});
    progress->setRange(0, 100);
    progress->setValue(0);
    progress->setTextVisible(false);
    status = placeLabel(this, "status", {560, 360}, QStringLiteral("Waiting..."));
}

void TForm1::setDesignedTabOrder() {
    // From START through every control that takes the focus; the progress bar takes none.
    QWidget::setTabOrder(start, filelist);
    QWidget::setTabOrder(filelist, clearlist);
    QWidget::setTabOrder(clearlist, addlist);
    QWidget::setTabOrder(addlist, savepath);
    QWidget::setTabOrder(savepath, Browse);
    QWidget::setTabOrder(Browse, xeinheit);
    QWidget::setTabOrder(xeinheit, tabellenformat);
}

void TForm1::connectHandlers() {
    connect(addlist, &QPushButton::clicked, this, [this] { runHandler(&TForm1::addlistClick); });
    connect(clearlist, &QPushButton::clicked, this,
            [this] { runHandler(&TForm1::clearlistClick); });
    connect(Browse, &QPushButton::clicked, this, [this] { runHandler(&TForm1::BrowseClick); });
    connect(start, &QPushButton::clicked, this, [this] { runHandler(&TForm1::startClick); });
}

// Every handler runs through here. An error that escapes one ends that handler only: it is shown
// in the standard error box and the window carries on. Catching it here, before it reaches Qt,
// keeps exceptions out of Qt's own code, which is not built to pass them through.
void TForm1::runHandler(void (TForm1::*handler)()) {
    try {
        (this->*handler)();
    } catch (const std::exception& error) {
        showError(error.what());
    }
}

void TForm1::addlistClick() {
    const auto files = dialogs_->askForFiles(this, lastFolder_);
    if (files) {
        appendEntries(*files);
    }
    // The folder of the chosen files, also when a full path to another folder was typed. On
    // cancel, the dialog has left the current directory at the folder it showed last.
    const QString folder =
        files && !files->isEmpty() ? QFileInfo(files->first()).absolutePath() : QDir::currentPath();
    lastFolder_ = QDir::toNativeSeparators(folder);
}

void TForm1::appendEntries(const QStringList& paths) {
    for (const QString& path : paths) {
        auto* item = new QListWidgetItem(path, filelist);
        // The whole path, however much of it the list has room for.
        item->setToolTip(path);
    }
}

void TForm1::removeSelectedEntries() {
    std::vector<int> rows;
    for (const QListWidgetItem* item : filelist->selectedItems()) {
        rows.push_back(filelist->row(item));
    }
    if (rows.empty()) {
        return;
    }
    std::sort(rows.begin(), rows.end(), std::greater<>());
    for (const int row : rows) {
        delete filelist->takeItem(row);
    }
    // Ready for the next Delete: the entry now where the first removed one was.
    const int next = std::min(rows.back(), filelist->count() - 1);
    if (next >= 0) {
        filelist->setCurrentRow(next);
    }
}

void TForm1::previewCurrentEntry() {
    // The window takes no input during a batch, whatever reaches this.
    const QListWidgetItem* item = filelist->currentItem();
    if (batch_.running() || item == nullptr) {
        return;
    }
    auto* preview =
        new PreviewWindow(item->text(), unitAtListIndex(xeinheit->currentIndex()), this);
    connect(xeinheit, &QComboBox::currentIndexChanged, preview,
            [preview](int index) { preview->setUnit(unitAtListIndex(index)); });
    preview->show();
}

void TForm1::clearlistClick() {
    filelist->clear();
}

void TForm1::BrowseClick() {
    const QString startText =
        savepath->text().isEmpty() ? lastFolder_ + QDir::separator() : savepath->text();
    const auto chosen = dialogs_->askForFolder(this, startText);
    if (!chosen) {
        return;
    }
    createFolder(*chosen);
    savepath->setText(*chosen);
}

void TForm1::startClick() {
    // One batch at a time, however START was reached: during a batch, START stops it.
    if (batch_.running()) {
        batch_.stop();
        return;
    }
    BatchRequest request;
    for (int row = 0; row < filelist->count(); ++row) {
        request.entries.push_back(QFile::encodeName(filelist->item(row)->text()).toStdString());
    }
    request.outputFolder = QFile::encodeName(savepath->text()).toStdString();
    request.unit = unitAtListIndex(xeinheit->currentIndex());
    request.format = chosenFormat();
    // The batch shows every outcome on this window, its summary box included; meanwhile START
    // offers to stop it.
    const StopCaption caption(*start, stopCaption());
    batch_.run(std::move(request), start);
}

void TForm1::joinEntries() {
    if (batch_.running() || filelist->count() < 2) {
        return;
    }
    JoinRequest request;
    for (int row = 0; row < filelist->count(); ++row) {
        request.entries.push_back(QFile::encodeName(filelist->item(row)->text()).toStdString());
    }
    request.unit = unitAtListIndex(xeinheit->currentIndex());
    request.format = chosenFormat();
    // A JCAMP-DX file holds no joined table: the join says so at once, without asking for a name.
    if (request.format != TableFormat::Jcamp) {
        const auto chosen = dialogs_->askForSaveFile(this, joinedTableStart(request.format));
        if (!chosen) {
            return;
        }
        request.output = QFile::encodeName(*chosen).toStdString();
    }
    const StopCaption caption(*start, stopCaption());
    batch_.run(
        [&request](BatchObserver& observer, const StopRequest& stop) {
            request.stop = &stop;
            return joinTables(request, observer).outcomes;
        },
        start);
}

// "serie.txt" (or .csv) in the output folder, or where that is empty, beside the first entry, as
// a batch's tables go.
QString TForm1::joinedTableStart(TableFormat format) const {
    const QString folder =
        savepath->text().isEmpty() ? QFileInfo(filelist->item(0)->text()).path() : savepath->text();
    const std::string_view extension = tableExtension(format);
    return QDir(folder).filePath(
        QStringLiteral("serie") +
        QString::fromLatin1(extension.data(), static_cast<qsizetype>(extension.size())));
}

void TForm1::watchFolderClick() {
    // The window takes no input during a batch or watch, whatever reaches this.
    if (batch_.running()) {
        return;
    }
    const auto chosen = dialogs_->askForFolder(this, lastFolder_ + QDir::separator());
    if (!chosen) {
        return;
    }
    createFolder(*chosen);
    // Absolute: the files' names in the list are the folder's and theirs.
    const QString folder = QDir::toNativeSeparators(QDir::cleanPath(QDir(*chosen).absolutePath()));
    WatchRequest request;
    request.folder = QFile::encodeName(folder).toStdString();
    // As START takes it: empty, each table goes beside its file, into the watched folder.
    request.outputFolder = QFile::encodeName(savepath->text()).toStdString();
    request.unit = unitAtListIndex(xeinheit->currentIndex());
    request.format = chosenFormat();
    {
        // The watch shows itself on this window; meanwhile START offers to end it.
        const StopCaption caption(*start, watchStopCaption());
        const WatchTitle title(*this, folder);
        const Raised watching(watching_);
        batch_.runWork(
            [&request](WindowSurface& surface, const StopRequest& stop) {
                watchOnSurface(request, surface, stop);
            },
            start, BatchRunner::OnQuit::Stop);
    }
    if (std::exchange(closeAfterWatch_, false)) {
        close();
    }
}

void TForm1::FormCreate() {
    // A value of the wrong type keeps what was read before it.
    const LoadedSettings loaded = settings_->load();
    if (loaded.lastFolder) {
        lastFolder_ = *loaded.lastFolder;
    }
    if (loaded.unit) {
        selectUnit(*loaded.unit);
    }
    selectFormat(loaded.format);
    if (!loaded.typeError.isEmpty()) {
        showError(loaded.typeError.toStdString());
    }
}

void TForm1::FormClose() {
    settings_->save(xeinheit->currentIndex(), lastFolder_, tabellenformat->currentText());
}

void TForm1::selectFormat(const QString& word) {
    // A word the list does not have selects txt.
    const int index = tabellenformat->findText(word);
    tabellenformat->setCurrentIndex(index >= 0 ? index : 0);
}

TableFormat TForm1::chosenFormat() const {
    return tableFormatOfWord(tabellenformat->currentText().toStdString())
        .value_or(TableFormat::Text);
}

void TForm1::selectUnit(int index) {
    // A stored index the list does not have selects nothing.
    xeinheit->setCurrentIndex(index >= 0 && index < xeinheit->count() ? index : -1);
}

void TForm1::setStatus(const std::string& text) {
    status->setText(QString::fromUtf8(text));
    status->adjustSize();
}

void TForm1::setProgress(int percent) {
    progress->setValue(percent);
}

void TForm1::repaintNow() {
    notices_.clear();
    repaint();
}

void TForm1::showMessage(const std::string& text, const std::string& caption) {
    dialogs_->showMessage(this, QString::fromUtf8(text), QString::fromUtf8(caption));
}

void TForm1::drawNotice(int x, int y, const std::string& text) {
    notices_.push_back({QPoint(x, y), QString::fromUtf8(text)});
    // Shown at once: the batch that draws it takes no break for the event loop.
    repaint(noticeCells(notices_.back()));
}

void TForm1::showError(const std::string& message) {
    dialogs_->showErrorBox(this, QString::fromUtf8(errorBoxText(message)));
}

void TForm1::appendEntry(const std::string& path) {
    // The bytes START hands back to the core (QFile::encodeName).
    appendEntries({QFile::decodeName(QByteArray::fromStdString(path))});
}

QRect TForm1::noticeCells(const Notice& notice) const {
    const QFontMetrics metrics(font());
    return {notice.at, QSize(metrics.horizontalAdvance(notice.text), metrics.height())};
}

// Notices are painted on the window itself, so the controls cover them where they overlap.
void TForm1::paintEvent(QPaintEvent* /*event*/) {
    if (notices_.empty()) {
        return;
    }
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(Qt::black);
    for (const Notice& notice : notices_) {
        const QRect cells = noticeCells(notice);
        painter.fillRect(cells, Qt::white);
        painter.drawText(cells, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, notice.text);
    }
}

void TForm1::closeEvent(QCloseEvent* event) {
    // Closing in the middle of a batch would leave it without its window; the window closes
    // when asked again after the batch. A watch has no end of its own: closing ends it, and the
    // window closes once it ended.
    if (batch_.running()) {
        if (watching_) {
            closeAfterWatch_ = true;
            batch_.stop();
        }
        event->ignore();
        return;
    }
    runHandler(&TForm1::FormClose);
    event->accept();
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    if (!batch_.running() && event->mimeData()->hasUrls() &&
        carriesLocalFiles(event->mimeData()->urls())) {
        event->acceptProposedAction();
    }
}

void TForm1::dragMoveEvent(QDragMoveEvent* event) {
    event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
    if (batch_.running() || !event->mimeData()->hasUrls()) {
        return;
    }
    appendEntries(entriesFromDrop(event->mimeData()->urls()));
    event->acceptProposedAction();
}

}  // namespace quenlix
