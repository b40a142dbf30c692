/*
 * Draws one data series as a line over x and y axes and converts between data values and widget
 * pixels. Setting a spectrum or double-clicking puts the visible x range back to the full one, the
 * wheel narrows or widens it, and moving the mouse stores a position; each then requests a
 * repaint. Painting derives the y range, ticks, curve and readout afresh from that state, so the y
 * scale follows every zoom.
 */
#include "SpectrumPlot.h"

#include <QColor>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPen>
#include <QRectF>
#include <QWheelEvent>
#include <algorithm>
#include <cstddef>
#include <utility>

namespace quenlix {

namespace {

// Room around the plot area for the tick labels and the axis labels.
constexpr int kLeftMargin = 78;
constexpr int kRightMargin = 16;
constexpr int kTopMargin = 24;
constexpr int kBottomMargin = 44;
constexpr int kTickLength = 4;
// Tick labels need about this much room each.
constexpr int kXTickSpacing = 90;
constexpr int kYTickSpacing = 40;
constexpr double kYMargin = 0.05;

QString tickLabel(double value, double step) {
    return QString::number(value, 'f', tickDecimals(step));
}

// The readout gives a few more digits than the ticks of the range on show.
QString readoutNumber(double value, PlotRange range) {
    // The fixed count of 10 keeps the digits dependent on the range alone, not on the widget's
    // size.
    const PlotTicks ticks = niceTicks(range, 10);
    return QString::number(value, 'f', tickDecimals(ticks.step) + 2);
}

}  // namespace

SpectrumPlot::SpectrumPlot(QWidget* parent) : QWidget(parent) {
    // Without tracking, Qt reports moves only while a button is held, and the crosshair would not
    // follow the mouse.
    setMouseTracking(true);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
}

QSize SpectrumPlot::sizeHint() const {
    return {640, 400};
}

QSize SpectrumPlot::minimumSizeHint() const {
    // Leaves a plot area of at least 120 by 80 pixels inside the margins.
    return {kLeftMargin + kRightMargin + 120, kTopMargin + kBottomMargin + 80};
}

void SpectrumPlot::setSpectrum(std::vector<double> xs, std::vector<double> ys,
                               const QString& xLabel, const QString& yLabel) {
    // Cutting both lists to the shorter keeps every x paired with a y: 5 x values and 3 y values
    // leave 3 points.
    const std::size_t n = std::min(xs.size(), ys.size());
    xs.resize(n);
    ys.resize(n);
    xs_ = std::move(xs);
    ys_ = std::move(ys);
    xLabel_ = xLabel;
    yLabel_ = yLabel;
    full_ = paddedRange(xs_, 0.0);
    visible_ = full_;
    update();
}

void SpectrumPlot::clear() {
    setSpectrum({}, {}, QString(), QString());
}

QRect SpectrumPlot::plotArea() const {
    // A 640 x 400 widget gives 546 x 332. A widget smaller than the margins gives a negative size,
    // hence the lower bounds of 1 where the size is used.
    return rect().adjusted(kLeftMargin, kTopMargin, -kRightMargin, -kBottomMargin);
}

std::vector<PlotPoint> SpectrumPlot::pointsToDraw() const {
    return thinForColumns(xs_, ys_, visible_, std::max(1, plotArea().width()));
}

PlotRange SpectrumPlot::yRange() const {
    std::vector<double> inView;
    for (const PlotPoint& point : pointsToDraw()) {
        // A point outside the visible x range must not stretch the y axis.
        if (point.x >= visible_.low && point.x <= visible_.high) {
            inView.push_back(point.y);
        }
    }
    return paddedRange(inView, kYMargin);
}

double SpectrumPlot::xAt(double pixel) const {
    const QRect area = plotArea();
    // With 400 to 800 on show and an area 546 wide starting at 78, pixel 351 gives 400 + 273 / 546
    // * 400 = 600.
    return visible_.low + (pixel - area.left()) / std::max(1, area.width()) * visible_.width();
}

double SpectrumPlot::yAt(double pixel) const {
    const QRect area = plotArea();
    const PlotRange range = yRange();
    // Pixels count downwards while y grows upwards, so the distance from the top is taken off the
    // high end.
    return range.high - (pixel - area.top()) / std::max(1, area.height()) * range.width();
}

QPointF SpectrumPlot::pixelOf(PlotPoint point, PlotRange yRange) const {
    // The inverse of xAt() and yAt(); change them together. Both ranges are divisors here and need
    // a width other than zero.
    const QRectF area = plotArea();
    return {area.left() + (point.x - visible_.low) / visible_.width() * area.width(),
            area.top() + (yRange.high - point.y) / yRange.width() * area.height()};
}

QString SpectrumPlot::readout() const {
    if (!mouse_ || !plotArea().contains(*mouse_) || xs_.empty()) {
        return {};
    }
    return QStringLiteral("x = %1   y = %2")
        .arg(readoutNumber(xAt(mouse_->x()), visible_), readoutNumber(yAt(mouse_->y()), yRange()));
}

void SpectrumPlot::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    // A one-pixel outline reaches one pixel beyond the rectangle's width and height, so it is
    // shrunk to stay inside the area.
    painter.drawRect(plotArea().adjusted(0, 0, -1, -1));
    if (xs_.empty()) {
        return;
    }
    // Computed once for axis and curve, so that ticks and line share one scale.
    const PlotRange range = yRange();
    drawXAxis(painter);
    drawYAxis(painter, range);
    drawCurve(painter, range);
    drawCrosshair(painter);
}

void SpectrumPlot::drawXAxis(QPainter& painter) const {
    const QRect area = plotArea();
    const PlotTicks ticks = niceTicks(visible_, std::max(2, area.width() / kXTickSpacing));
    const int textHeight = painter.fontMetrics().height();
    for (const double value : ticks.values) {
        // Only x is used; the 0 to 1 range is a filler that keeps the unused y division valid.
        const int x = static_cast<int>(pixelOf({value, 0.0}, {0.0, 1.0}).x());
        painter.drawLine(x, area.bottom(), x, area.bottom() + kTickLength);
        const QRect cell(x - kXTickSpacing / 2, area.bottom() + kTickLength + 1, kXTickSpacing,
                         textHeight);
        painter.drawText(cell, Qt::AlignHCenter | Qt::AlignTop, tickLabel(value, ticks.step));
    }
    const QRect labelCell(area.left(), height() - textHeight - 2, area.width(), textHeight);
    painter.drawText(labelCell, Qt::AlignHCenter | Qt::AlignBottom, xLabel_);
}

void SpectrumPlot::drawYAxis(QPainter& painter, PlotRange yRange) const {
    const QRect area = plotArea();
    const PlotTicks ticks = niceTicks(yRange, std::max(2, area.height() / kYTickSpacing));
    const int textHeight = painter.fontMetrics().height();
    for (const double value : ticks.values) {
        const int y = static_cast<int>(pixelOf({visible_.low, value}, yRange).y());
        painter.drawLine(area.left() - kTickLength, y, area.left(), y);
        const QRect cell(0, y - textHeight / 2, area.left() - kTickLength - 2, textHeight);
        painter.drawText(cell, Qt::AlignRight | Qt::AlignVCenter, tickLabel(value, ticks.step));
    }
    painter.save();
    // After the turn, the text runs upwards along the area's height, centred on this origin.
    painter.translate(textHeight / 2.0, area.center().y());
    painter.rotate(-90.0);
    painter.drawText(QRect(-area.height() / 2, -textHeight / 2, area.height(), textHeight),
                     Qt::AlignCenter, yLabel_);
    painter.restore();
}

void SpectrumPlot::drawCurve(QPainter& painter, PlotRange yRange) const {
    const std::vector<PlotPoint> points = pointsToDraw();
    if (points.empty()) {
        return;
    }
    QPainterPath path(pixelOf(points.front(), yRange));
    for (std::size_t k = 1; k < points.size(); ++k) {
        path.lineTo(pixelOf(points[k], yRange));
    }
    // The clip must end before the crosshair is drawn, because its readout lies above the plot
    // area.
    painter.save();
    painter.setClipRect(plotArea());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0, 70, 160), 1.0));
    painter.drawPath(path);
    painter.restore();
}

void SpectrumPlot::drawCrosshair(QPainter& painter) const {
    const QString text = readout();
    // Text is present only when a mouse position is, so the dereferences below rely on this
    // return.
    if (text.isEmpty()) {
        return;
    }
    const QRect area = plotArea();
    painter.save();
    painter.setPen(QPen(QColor(120, 120, 120), 1.0, Qt::DashLine));
    painter.drawLine(mouse_->x(), area.top(), mouse_->x(), area.bottom());
    painter.drawLine(area.left(), mouse_->y(), area.right(), mouse_->y());
    painter.restore();
    painter.drawText(QRect(area.left(), 0, area.width(), kTopMargin),
                     Qt::AlignRight | Qt::AlignVCenter, text);
}

void SpectrumPlot::mouseMoveEvent(QMouseEvent* event) {
    mouse_ = event->position().toPoint();
    update();
}

void SpectrumPlot::leaveEvent(QEvent* /*event*/) {
    mouse_.reset();
    update();
}

void SpectrumPlot::wheelEvent(QWheelEvent* event) {
    const QPointF at = event->position();
    if (xs_.empty() || !plotArea().contains(at.toPoint())) {
        // An ignored wheel event passes on to the parent widget.
        event->ignore();
        return;
    }
    // The x under the mouse is worked out from the old range before the new one replaces it.
    visible_ = zoomAround(visible_, xAt(at.x()), wheelZoomFactor(event->angleDelta().y()), full_);
    event->accept();
    update();
}

void SpectrumPlot::mouseDoubleClickEvent(QMouseEvent* event) {
    visible_ = full_;
    event->accept();
    update();
}

}  // namespace quenlix
