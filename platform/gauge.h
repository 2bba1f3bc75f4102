#pragma once

#include "services/services.h"

#include <QColor>
#include <QProgressBar>

namespace velorn {

// The progress gauge: a bar in its fore colour over its back colour with the centred
// percentage, a single border, range 0..100. It clamps what it is given and repaints at
// once only when the whole percentage changes. A QProgressBar, so that assistive
// technology reads its value.
class Gauge : public QProgressBar, public ProgressGauge {
    Q_OBJECT
    Q_PROPERTY(QColor foreColor READ foreColor WRITE setForeColor)
    Q_PROPERTY(QColor backColor READ backColor WRITE setBackColor)

public:
    explicit Gauge(QWidget* parent = nullptr);

    void setProgress(std::int64_t percent) override;
    int progress() const { return value(); }

    QColor foreColor() const { return foreColor_; }
    void setForeColor(const QColor& color);
    QColor backColor() const { return backColor_; }
    void setBackColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor foreColor_ = Qt::blue;
    QColor backColor_ = Qt::white;
    int paintedValue_ = -1;
};

} // namespace velorn
