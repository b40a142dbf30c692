#pragma once

#include <QString>
#include <QWidget>
#include <optional>
#include <string>

#include "SpePreview.h"
#include "axis/XUnit.h"

class QComboBox;
class QLabel;
class QSpinBox;
class QTableWidget;

namespace quenlix {

class SpectrumPlot;

// A look at an SPE file before converting it: one run at a time (frame, row and region chosen
// above the plot) in the x unit of the main window, the file's description beside it. A file
// that cannot be read shows the conversion's reason instead.
class PreviewWindow : public QWidget {
    Q_OBJECT

  public:
    // `entry` as the file list holds it; the window deletes itself when closed.
    PreviewWindow(const QString& entry, XUnit unit, QWidget* parent = nullptr);

    // The x unit changed in the main window.
    void setUnit(XUnit unit);

    QSpinBox* frame = nullptr;
    QSpinBox* row = nullptr;
    QComboBox* region = nullptr;
    QLabel* notice = nullptr;
    // What the file keeps after the frame on show (when its exposure started, ...); hidden
    // where it keeps nothing.
    QLabel* frameInfo = nullptr;
    SpectrumPlot* plot = nullptr;
    // The file's description: a German label and its value per row.
    QTableWidget* metadata = nullptr;

  private:
    QWidget* createRunChooser();
    QTableWidget* createMetadataTable();
    void fillMetadata(const std::string& path);
    void fillRegions();
    void regionChanged();
    void showRun();
    void showNotice(const QString& text);

    std::optional<SpePreview> file_;
    XUnit unit_;
};

// The x axis's label as the table's second line gives it ("Wavelength [nm]", ..., "Pixel" for
// pixel numbers); empty for XUnit::None, whose table has none.
QString xAxisLabel(XUnit unit, bool inPixels);

}  // namespace quenlix
