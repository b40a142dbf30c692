#pragma once

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

#include "PlotMath.h"

class QPainter;

namespace quenlix {

// A spectrum drawn as a line over axes with ticks, a crosshair that reads out x and y under the
// mouse, the wheel zooming x around the mouse and a double-click showing everything again. A
// long spectrum is drawn thinned to the lowest and highest point of each pixel column, so
// drawing costs the widget's width, not the spectrum's length.
class SpectrumPlot : public QWidget {
    Q_OBJECT

  public:
    explicit SpectrumPlot(QWidget* parent = nullptr);

    // The spectrum to show (x and y of each point; the shorter list decides), zoomed out.
    void setSpectrum(std::vector<double> xs, std::vector<double> ys, const QString& xLabel,
                     const QString& yLabel);
    void clear();

    const std::vector<double>& xs() const { return xs_; }
    const std::vector<double>& ys() const { return ys_; }
    const QString& xLabel() const { return xLabel_; }
    const QString& yLabel() const { return yLabel_; }

    // Every point's x, and the part of it on show.
    PlotRange fullXRange() const { return full_; }
    PlotRange visibleXRange() const { return visible_; }
    // The y range on show: the points in view with a margin.
    PlotRange yRange() const;
    // Where the axes' ranges are drawn.
    QRect plotArea() const;
    // The points the next paint draws.
    std::vector<PlotPoint> pointsToDraw() const;
    // "x = …   y = …" under the mouse; empty while it is not over the plot area.
    QString readout() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    double xAt(double pixel) const;
    double yAt(double pixel) const;
    QPointF pixelOf(PlotPoint point, PlotRange yRange) const;
    void drawXAxis(QPainter& painter) const;
    void drawYAxis(QPainter& painter, PlotRange yRange) const;
    void drawCurve(QPainter& painter, PlotRange yRange) const;
    void drawCrosshair(QPainter& painter) const;

    std::vector<double> xs_;
    std::vector<double> ys_;
    QString xLabel_;
    QString yLabel_;
    PlotRange full_{0.0, 1.0};
    PlotRange visible_{0.0, 1.0};
    std::optional<QPoint> mouse_;
};

}  // namespace quenlix
