#include "platform/gauge.h"

#include <QPainter>

#include <algorithm>

namespace velorn {

Gauge::Gauge(QWidget* parent)
    : QProgressBar(parent) {
    setRange(0, 100);
    setValue(0);
    setTextVisible(true);
    setFormat(QStringLiteral("%p%"));
    // paintEvent covers every pixel, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void Gauge::setProgress(std::int64_t percent) {
    const int clamped = static_cast<int>(std::clamp<std::int64_t>(percent, 0, 100));
    if (clamped == value())
        return;
    setValue(clamped);
    // QProgressBar may already have repainted; the bar must show the new value before
    // the job reads its next line, whatever QProgressBar decided.
    if (paintedValue_ != clamped)
        repaint();
}

void Gauge::setForeColor(const QColor& color) {
    foreColor_ = color;
    update();
}

void Gauge::setBackColor(const QColor& color) {
    backColor_ = color;
    update();
}

// Drawn in device pixels: at a fractional scale a one-pixel line at the widget's last
// logical row can fall outside the device pixels the widget covers.
void Gauge::paintEvent(QPaintEvent*) {
    paintedValue_ = value();
    QPainter painter(this);
    const qreal scale = painter.device()->devicePixelRatioF();
    const QRect device(QPoint(0, 0), (QSizeF(size()) * scale).toSize());
    const int border = std::max(1, static_cast<int>(scale));
    const QRect inner = device.adjusted(border, border, -border, -border);
    const int barWidth = inner.width() * value() / 100;
    const QRect bar(inner.left(), inner.top(), barWidth, inner.height());
    const QRect rest(inner.left() + barWidth, inner.top(), inner.width() - barWidth,
                     inner.height());

    painter.save();
    painter.scale(1 / scale, 1 / scale);
    painter.fillRect(device, Qt::black);
    painter.fillRect(rest, backColor_);
    painter.fillRect(bar, foreColor_);
    painter.restore();

    // The percentage reads in the back colour over the bar and in the fore colour beside it.
    const auto logical = [scale](const QRect& r) {
        return QRectF(r.x() / scale, r.y() / scale, r.width() / scale, r.height() / scale);
    };
    const QString percentage = QString::asprintf("%d%%", value());
    painter.setClipRect(logical(bar));
    painter.setPen(backColor_);
    painter.drawText(logical(inner), Qt::AlignCenter, percentage);
    painter.setClipRect(logical(rest));
    painter.setPen(foreColor_);
    painter.drawText(logical(inner), Qt::AlignCenter, percentage);
}

} // namespace velorn
