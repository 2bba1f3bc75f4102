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

void Gauge::paintEvent(QPaintEvent*) {
    paintedValue_ = value();
    QPainter painter(this);
    const QRect frame = rect();
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(frame.adjusted(0, 0, -1, -1));

    const QRect inner = frame.adjusted(1, 1, -1, -1);
    const int barWidth = inner.width() * value() / 100;
    const QRect bar(inner.left(), inner.top(), barWidth, inner.height());
    const QRect rest(inner.left() + barWidth, inner.top(), inner.width() - barWidth,
                     inner.height());
    painter.fillRect(rest, backColor_);
    painter.fillRect(bar, foreColor_);

    // The percentage reads in the back colour over the bar and in the fore colour beside it.
    const QString percentage = QString::asprintf("%d%%", value());
    painter.setClipRect(bar);
    painter.setPen(backColor_);
    painter.drawText(inner, Qt::AlignCenter, percentage);
    painter.setClipRect(rest);
    painter.setPen(foreColor_);
    painter.drawText(inner, Qt::AlignCenter, percentage);
}

} // namespace velorn
