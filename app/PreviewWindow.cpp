/*
 * Builds a window that shows one run of a spectrum file as a plot beside a table describing the
 * file. The constructor creates the widgets first, then opens the entry; on failure it leaves
 * `file_` empty, shows the reason and disables the choosers. Otherwise a change of region resets
 * the frame and row ranges and ends in `showRun`, which a change of frame, row or unit reaches
 * directly. `showRun` turns the chosen values into indices from 0, reads the run from disk, hands
 * it to the plot and then collects the notes for the line above it.
 */
#include "PreviewWindow.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QSplitter>
#include <QStringList>
#include <QTableWidget>
#include <QTableWidgetItem>
#include <QVBoxLayout>
#include <algorithm>
#include <cstddef>
#include <limits>
#include <utility>
#include <variant>
#include <vector>

#include "PlotMath.h"
#include "SpectrumPlot.h"
#include "describe/SpeMetadata.h"
#include "outcome/Failure.h"
#include "spe/SampleLayout.h"
#include "table/TableHeading.h"

namespace quenlix {

namespace {

const QString kTitle = QStringLiteral("Vorschau – %1");
const QString kCounts = QStringLiteral("Intensität [Counts]");
const QString kOf = QStringLiteral(" von %1");
const QString kNoSamples = QStringLiteral("Die Datei enthält hier keine Messwerte");
const QString kXTooClose = QStringLiteral(
    "Die x-Werte (um %1) liegen für ihre Größe zu dicht beieinander: die Vorschau kann sie nicht "
    "auseinanderhalten");
const QString kXTooWide =
    QStringLiteral("Die x-Werte reichen weiter auseinander, als die Vorschau darstellen kann");
const QString kOneNotFinite =
    QStringLiteral("1 Punkt ohne endlichen Wert (NaN oder unendlich) fehlt im Bild");
const QString kNotFinite =
    QStringLiteral("%1 Punkte ohne endlichen Wert (NaN oder unendlich) fehlen im Bild");
constexpr const char* kLabelPrefix = "x-data = ";
// Starting widths of the splitter's two sides in pixels; their sum, 1200, is the window's starting
// width.
constexpr int kPlotWidth = 760;
constexpr int kDescriptionWidth = 440;
constexpr int kHeight = 600;

QString fromFailure(Failure failure) {
    return QString::fromUtf8(failureText(failure));
}

// A spin box counts from 1 up to `count` (at least 1), "von <count>" beside it.
void setCountRange(QSpinBox* box, std::size_t count) {
    // `setRange` pulls the value into the new range and would emit `valueChanged`, reading a run
    // before the other box has its range; the caller shows the run itself once both are set.
    const QSignalBlocker quiet(box);
    // A count of 0 still gives the range 1 to 1, so the value less 1 stays a valid index from 0;
    // the suffix then reads " von 0" and the box is disabled.
    const int top = static_cast<int>(std::clamp<std::size_t>(
        count, 1, static_cast<std::size_t>(std::numeric_limits<int>::max())));
    box->setRange(1, top);
    box->setSuffix(kOf.arg(count));
    box->setEnabled(count > 1);
}

QSpinBox* countBox(QWidget* parent, const char* name) {
    auto* box = new QSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    // Typing 120 reports one change when the entry is finished, not 1, 12 and 120, each of which
    // would read the file again.
    box->setKeyboardTracking(false);
    return box;
}

QLabel* labelFor(QWidget* control, const QString& text) {
    auto* label = new QLabel(text, control->parentWidget());
    // The buddy makes the letter after "&" in the text a shortcut that moves the focus to the
    // control.
    label->setBuddy(control);
    return label;
}

// What the plot leaves out or cannot tell apart, one line each.
QStringList shortfallTexts(const SpectrumPlot& plot) {
    const PlotShortfall shortfall = plotShortfall(plot.xs(), plot.ys());
    QStringList texts;
    if (shortfall.xTooClose) {
        const PlotRange full = plot.fullXRange();
        // Halving before adding keeps the sum of two huge ends from overflowing; 500 and 502 give
        // 250 + 251 = 501.
        texts.append(kXTooClose.arg(QString::number(full.low / 2 + full.high / 2, 'g', 3)));
    }
    if (shortfall.xTooWide) {
        texts.append(kXTooWide);
    }
    if (shortfall.notFinite == 1) {
        texts.append(kOneNotFinite);
    } else if (shortfall.notFinite > 1) {
        texts.append(kNotFinite.arg(static_cast<qulonglong>(shortfall.notFinite)));
    }
    return texts;
}

}  // namespace

QString xAxisLabel(XUnit unit, bool inPixels) {
    QString label = QString::fromUtf8(xLabel(unit, inPixels));
    if (label.startsWith(QLatin1String(kLabelPrefix))) {
        // Cuts the prefix's 9 characters, so "x-data = Wavelength [nm]" becomes "Wavelength [nm]";
        // a label without the prefix passes through.
        label.remove(0, static_cast<int>(std::char_traits<char>::length(kLabelPrefix)));
    }
    return label.simplified();
}

PreviewWindow::PreviewWindow(const QString& entry, XUnit unit, QWidget* parent)
    : QWidget(parent, Qt::Window), unit_(unit) {
    // Closing deletes the object, so it has to be created with `new`, and a pointer kept elsewhere
    // dangles afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("preview"));
    // Titled from the entry first, so that a file that fails to open still has its name in the
    // title.
    setWindowTitle(kTitle.arg(QFileInfo(entry).fileName()));
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    auto* spectrum = new QWidget(splitter);
    auto* layout = new QVBoxLayout(spectrum);
    layout->setContentsMargins(0, 0, 0, 0);
    // Creates `frame`, `row` and `region`, which the failure branch below already needs.
    layout->addWidget(createRunChooser());
    notice = new QLabel(spectrum);
    notice->setObjectName(QStringLiteral("notice"));
    notice->setWordWrap(true);
    notice->setStyleSheet(QStringLiteral("color: #a00000"));
    notice->hide();
    layout->addWidget(notice);
    plot = new SpectrumPlot(spectrum);
    plot->setObjectName(QStringLiteral("plot"));
    layout->addWidget(plot, 1);
    splitter->addWidget(spectrum);
    // Added second, which makes it index 1 for the stretch factors; the splitter takes over as its
    // parent.
    splitter->addWidget(createMetadataTable());
    // The description's values are long lines of text: it gets a good third of the width.
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({kPlotWidth, kDescriptionWidth});
    (new QVBoxLayout(this))->addWidget(splitter);
    resize(kPlotWidth + kDescriptionWidth, kHeight);

    auto opened = SpePreview::openEntry(QFile::encodeName(entry).toStdString());
    if (const Failure* failure = std::get_if<Failure>(&opened)) {
        showNotice(fromFailure(*failure));
        frame->setEnabled(false);
        row->setEnabled(false);
        region->setEnabled(false);
        // Leaves before the signals are connected: `regionChanged` and `showRun` use `file_`
        // without checking that it holds a preview.
        return;
    }
    file_ = std::move(std::get<SpePreview>(opened));
    // The file found may differ from the entry in the case of its name or its extension.
    setWindowTitle(kTitle.arg(QFileInfo(QFile::decodeName(file_->path().c_str())).fileName()));
    fillMetadata(file_->path());
    fillRegions();
    // `fillRegions` fills the box silently, so the first run has to be shown by this direct call.
    regionChanged();
    connect(region, &QComboBox::currentIndexChanged, this, &PreviewWindow::regionChanged);
    connect(frame, &QSpinBox::valueChanged, this, &PreviewWindow::showRun);
    connect(row, &QSpinBox::valueChanged, this, &PreviewWindow::showRun);
}

QTableWidget* PreviewWindow::createMetadataTable() {
    metadata = new QTableWidget(0, 2, this);
    metadata->setObjectName(QStringLiteral("metadata"));
    metadata->setHorizontalHeaderLabels({QStringLiteral("Angabe"), QStringLiteral("Wert")});
    metadata->verticalHeader()->hide();
    metadata->horizontalHeader()->setStretchLastSection(true);
    metadata->setEditTriggers(QAbstractItemView::NoEditTriggers);
    metadata->setSelectionBehavior(QAbstractItemView::SelectRows);
    metadata->setWordWrap(true);
    return metadata;
}

// The same file the plot shows, described by the core; a description that fails says why in
// its one row.
void PreviewWindow::fillMetadata(const std::string& path) {
    const auto described = describeSpeFile(path);
    std::vector<MetadataField> fields;
    if (const Failure* failure = std::get_if<Failure>(&described)) {
        fields.push_back({"Fehler", failureText(*failure)});
    } else {
        fields = metadataFields(std::get<SpeMetadata>(described));
    }
    // The rows must exist before `setItem`, which ignores a cell outside the table.
    metadata->setRowCount(static_cast<int>(fields.size()));
    for (int k = 0; k < metadata->rowCount(); ++k) {
        const MetadataField& field = fields[static_cast<std::size_t>(k)];
        metadata->setItem(k, 0, new QTableWidgetItem(QString::fromUtf8(field.label)));
        auto* value = new QTableWidgetItem(QString::fromUtf8(field.value));
        // The tooltip holds the whole value for when its cell cuts it off.
        value->setToolTip(value->text());
        metadata->setItem(k, 1, value);
    }
    // The label column goes first: its width decides what is left for the values, whose wrapping
    // sets the row heights.
    metadata->resizeColumnToContents(0);
    metadata->resizeRowsToContents();
}

QWidget* PreviewWindow::createRunChooser() {
    auto* chooser = new QWidget(this);
    auto* layout = new QHBoxLayout(chooser);
    layout->setContentsMargins(0, 0, 0, 0);
    frame = countBox(chooser, "frame");
    row = countBox(chooser, "row");
    region = new QComboBox(chooser);
    region->setObjectName(QStringLiteral("region"));
    layout->addWidget(labelFor(frame, QStringLiteral("&Bild")));
    layout->addWidget(frame);
    layout->addSpacing(12);
    layout->addWidget(labelFor(row, QStringLiteral("&Zeile")));
    layout->addWidget(row);
    layout->addSpacing(12);
    layout->addWidget(labelFor(region, QStringLiteral("Be&reich")));
    layout->addWidget(region);
    layout->addSpacing(12);
    frameInfo = new QLabel(chooser);
    frameInfo->setObjectName(QStringLiteral("frameInfo"));
    frameInfo->hide();
    layout->addWidget(frameInfo);
    layout->addStretch(1);
    return chooser;
}

void PreviewWindow::fillRegions() {
    // The first item added to an empty box becomes current, which would emit
    // `currentIndexChanged`.
    const QSignalBlocker quiet(region);
    for (std::size_t k = 0; k < file_->regionCount(); ++k) {
        const SampleLayout& layout = file_->layout(k);
        // Items follow the order of the regions, so an item's index is the region's index; index 1
        // with 1340 pixels and 100 rows reads "2 (1340 × 100)".
        region->addItem(QStringLiteral("%1 (%2 × %3)")
                            .arg(k + 1)
                            .arg(static_cast<qulonglong>(layout.pixels))
                            .arg(static_cast<qulonglong>(layout.rows)));
    }
    region->setCurrentIndex(0);
    region->setEnabled(file_->regionCount() > 1);
}

// Each region has its own rows, and a file cut off may hold fewer frames of a later one.
void PreviewWindow::regionChanged() {
    // Without a current item the index is -1, which as `std::size_t` would become a huge region
    // number.
    const auto k = static_cast<std::size_t>(std::max(region->currentIndex(), 0));
    setCountRange(frame, file_->framesPresent(k));
    // A row beyond the new region's last is pulled back to it: row 80 becomes 40 in a region of 40
    // rows.
    setCountRange(row, file_->layout(k).rows);
    showRun();
}

void PreviewWindow::setUnit(XUnit unit) {
    // Kept even when no file is open; only the redraw needs one.
    unit_ = unit;
    if (file_) {
        showRun();
    }
}

void PreviewWindow::showRun() {
    const auto k = static_cast<std::size_t>(std::max(region->currentIndex(), 0));
    const QString frameText =
        QString::fromStdString(file_->frameMetadata(static_cast<std::size_t>(frame->value() - 1)));
    frameInfo->setText(frameText);
    frameInfo->setVisible(!frameText.isEmpty());
    const PreviewRun run = file_->readRun(k, static_cast<std::size_t>(frame->value() - 1),
                                          static_cast<std::size_t>(row->value() - 1));
    if (const Failure* failure = std::get_if<Failure>(&run)) {
        // Otherwise the previous run would stay on show under the new failure's text.
        plot->clear();
        showNotice(fromFailure(*failure));
        return;
    }
    const auto& samples = std::get<std::vector<double>>(run);
    PreviewXAxis axis = file_->xAxis(k, unit_);
    // Only `values` is moved out; `pixelNumbers` and `problem` stay valid for use here and below.
    plot->setSpectrum(std::move(axis.values), samples, xAxisLabel(unit_, axis.pixelNumbers),
                      kCounts);
    // The last frame may be incomplete. With 4 rows and 10 runs held, 3 frames are offered, but
    // row 3 of frame 3 is run 2 × 4 + 2 = 10, counted from 0, and has no samples.
    if (samples.empty()) {
        showNotice(kNoSamples);
        return;
    }
    QStringList texts;
    if (!axis.problem.empty()) {
        texts.append(QString::fromUtf8(axis.problem));
    }
    // Reads the values back from the plot, so it has to follow `setSpectrum`.
    texts.append(shortfallTexts(*plot));
    // With no notes the joined text is empty, which hides the notice a previous run left.
    showNotice(texts.join(QLatin1Char('\n')));
}

void PreviewWindow::showNotice(const QString& text) {
    notice->setText(text);
    notice->setVisible(!text.isEmpty());
}

}  // namespace quenlix
