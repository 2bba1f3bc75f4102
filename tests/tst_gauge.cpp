/*
 * Tests the gauge's percentage, its repainting and its pixels. Each test builds its own Gauge and
 * drives it through setProgress(). The outcome is read back from the getters and the accessibility
 * interface, from a count of paint events, or from an image made with grab(). The painting tests
 * recompute the expected bar or border from the widget's size, so a change to the border width or
 * the rounding has to be made here as well.
 */
#include "platform/gauge.h"
#include "tests/desktop_support.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QImage>
#include <QTest>

#include <limits>

using namespace velorn;

namespace {

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    // Counting starts at construction, so paints that came earlier are left out.
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        // False passes the event on. Returning true would swallow the paint, and the gauge would
        // never draw.
        return false;
    }
};

} // namespace

class TstGauge : public QObject {
    Q_OBJECT

private slots:
    void clampsToWholePercent_data();
    void clampsToWholePercent();
    void repaintsAtOnceOnlyWhenThePercentageChanges();
    void paintsBarInForeColourOverBackColour_data();
    void paintsBarInForeColourOverBackColour();
    void bordersAtEveryScale_data();
    void bordersAtEveryScale();
};

void TstGauge::clampsToWholePercent_data() {
    QTest::addColumn<qint64>("given");
    QTest::addColumn<int>("shown");
    QTest::newRow("zero") << qint64(0) << 0;
    QTest::newRow("inside") << qint64(37) << 37;
    QTest::newRow("full") << qint64(100) << 100;
    QTest::newRow("just above") << qint64(101) << 100;
    QTest::newRow("far above") << std::numeric_limits<qint64>::max() << 100;
    QTest::newRow("below") << qint64(-1) << 0;
    QTest::newRow("far below") << std::numeric_limits<qint64>::min() << 0;
    // Beyond int: must not wrap into range.
    QTest::newRow("2^32 + 50") << (qint64(1) << 32) + 50 << 100;
}

void TstGauge::clampsToWholePercent() {
    QFETCH(qint64, given);
    QFETCH(int, shown);
    Gauge gauge;
    // Moves the gauge off its initial value first. No row expects 63, so a setProgress() that
    // ignored its argument would fail even in the rows that expect 0.
    gauge.setProgress(63);
    gauge.setProgress(given);
    QCOMPARE(gauge.progress(), shown);
    QCOMPARE(gauge.text(), QString::number(shown) + QLatin1Char('%'));

    // Assistive technology reads the same value.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&gauge);
    QVERIFY(accessible);
    QVERIFY(accessible->valueInterface());
    QCOMPARE(accessible->valueInterface()->currentValue().toInt(), shown);
    QCOMPARE(accessible->valueInterface()->maximumValue().toInt(), 100);
    QCOMPARE(accessible->valueInterface()->minimumValue().toInt(), 0);
}

void TstGauge::repaintsAtOnceOnlyWhenThePercentageChanges() {
    Gauge gauge;
    gauge.resize(401, 20);
    gauge.show();
    QVERIFY(QTest::qWaitForWindowExposed(&gauge));
    // Drains the paints that belong to showing the window before the counter is attached.
    QCoreApplication::processEvents();
    PaintCounter counter(&gauge);

    // Each count is read without running the event loop: the paint happened inside the
    // call, as the line loop needs it to.
    gauge.setProgress(10);
    QCOMPARE(counter.paints, 1);
    gauge.setProgress(10);
    QCOMPARE(counter.paints, 1);
    gauge.setProgress(11);
    QCOMPARE(counter.paints, 2);
    // 500 clamps to 100, which differs from 11 and paints once. The 100 and 101 that follow come
    // to the same percentage, so the count stays at 3.
    gauge.setProgress(500);
    QCOMPARE(counter.paints, 3);
    gauge.setProgress(100);
    gauge.setProgress(101);
    QCOMPARE(counter.paints, 3);
    // -3 clamps to 0 and paints; the 0 after it changes nothing.
    gauge.setProgress(-3);
    QCOMPARE(counter.paints, 4);
    gauge.setProgress(0);
    QCOMPARE(counter.paints, 4);

    // Nothing was left queued either.
    QCoreApplication::processEvents();
    QCOMPARE(counter.paints, 4);
}

void TstGauge::paintsBarInForeColourOverBackColour_data() {
    QTest::addColumn<int>("percent");
    QTest::newRow("0") << 0;
    QTest::newRow("37") << 37; // 399 * 37 / 100 = 147.63: the bar is 147 pixels
    QTest::newRow("50") << 50;
    QTest::newRow("99") << 99;
    QTest::newRow("100") << 100;
}

void TstGauge::paintsBarInForeColourOverBackColour() {
    QFETCH(int, percent);
    Gauge gauge;
    gauge.resize(401, 20);
    gauge.setForeColor(Qt::blue);
    gauge.setBackColor(Qt::white);
    gauge.setProgress(percent);
    const QImage image = gauge.grab().toImage();
    QCOMPARE(image.size(), QSize(401, 20));

    // One dark border all round.
    for (const QPoint corner : {QPoint(0, 0), QPoint(400, 0), QPoint(0, 19), QPoint(400, 19),
                                QPoint(200, 0), QPoint(200, 19), QPoint(0, 10), QPoint(400, 10)})
        QCOMPARE(image.pixelColor(corner), QColor(Qt::black));

    // The bottom inner row holds no text: bar pixels, then background pixels.
    const int innerWidth = 399;
    // Integer division drops the fraction, and column 0 is the border, so the bar covers columns 1
    // to barWidth. At 37 percent that is 1 to 147 in blue, and 148 to 399 in white.
    const int barWidth = innerWidth * percent / 100;
    for (int x = 1; x <= innerWidth; ++x) {
        const QColor expected = x <= barWidth ? QColor(Qt::blue) : QColor(Qt::white);
        if (image.pixelColor(x, 18) != expected)
            QFAIL(qPrintable(QStringLiteral("pixel %1 of the bottom row is %2")
                                 .arg(x)
                                 .arg(image.pixelColor(x, 18).name())));
    }

    // The percentage is written in the middle, in both colours where it crosses the bar.
    bool textPixels = false;
    for (int x = 150; x <= 250 && !textPixels; ++x) {
        for (int y = 3; y <= 16 && !textPixels; ++y) {
            const QColor pixel = image.pixelColor(x, y);
            // A pixel counts as text when it differs from the plain colour of its side. At 50
            // percent the bar ends at column 199, so the searched columns lie on both sides of its
            // edge.
            const bool onBar = x <= barWidth;
            textPixels = pixel != (onBar ? QColor(Qt::blue) : QColor(Qt::white));
        }
    }
    QVERIFY(textPixels);
    for (int y = 3; y <= 16; ++y) {
        // Column 10 is covered from 3 percent on: 399 * 3 / 100 gives 11 pixels, while 2 percent
        // gives only 7.
        QCOMPARE(image.pixelColor(10, y), percent > 2 ? QColor(Qt::blue) : QColor(Qt::white));
        // Column 399 is the last inside the border. At 99 percent the bar stops at 395, so only
        // 100 fills it.
        QCOMPARE(image.pixelColor(399, y), percent == 100 ? QColor(Qt::blue) : QColor(Qt::white));
    }
}

void TstGauge::bordersAtEveryScale_data() {
    QTest::addColumn<QString>("scale");
    QTest::addColumn<QSize>("size");
    QTest::newRow("1.25, main window") << "1.25" << QSize(489, 25);
    QTest::newRow("1.5, main window") << "1.5" << QSize(489, 25);
    QTest::newRow("1.75, main window") << "1.75" << QSize(489, 25);
    QTest::newRow("1.5, file cipher window") << "1.5" << QSize(401, 20);
    QTest::newRow("2, file cipher window") << "2" << QSize(401, 20);
}

// At a fractional scale the device pixels of the gauge's last row and column are the
// border's as much as the first ones.
void TstGauge::bordersAtEveryScale() {
    QFETCH(QString, scale);
    QFETCH(QSize, size);
    // A false result ends the row here; the pixel checks below need the gauge to be drawn at the
    // row's scale.
    if (!testing_support::atScale(scale))
        return;
    Gauge gauge;
    gauge.resize(size);
    gauge.setProgress(50);
    const QImage image = gauge.grab().toImage();
    // The image is in device pixels, rounded to whole ones: 489 x 25 at 1.5 is 733.5 x 37.5 and
    // becomes 734 x 38.
    QCOMPARE(image.size(), (QSizeF(size) * scale.toDouble()).toSize());

    const int right = image.width() - 1;
    const int bottom = image.height() - 1;
    // Gaps are collected along all four edges before failing, so the report can show a pattern; it
    // prints the first ten.
    QStringList gaps;
    for (int x = 0; x <= right; ++x) {
        for (const int y : {0, bottom}) {
            if (image.pixelColor(x, y) != QColor(Qt::black))
                gaps << QStringLiteral("%1,%2").arg(x).arg(y);
        }
    }
    for (int y = 0; y <= bottom; ++y) {
        for (const int x : {0, right}) {
            if (image.pixelColor(x, y) != QColor(Qt::black))
                gaps << QStringLiteral("%1,%2").arg(x).arg(y);
        }
    }
    if (!gaps.isEmpty())
        QFAIL(qPrintable(QStringLiteral("border pixels not black: ") + gaps.mid(0, 10).join(' ')));
    // Inside the border, the bar and the back colour.
    QCOMPARE(image.pixelColor(right / 8, bottom / 2), QColor(Qt::blue));
    // An eighth in from either side keeps clear of the border, the bar's end and the text in the
    // middle. In an image 734 wide, these are columns 91 and 642.
    QCOMPARE(image.pixelColor(right - right / 8, bottom / 2), QColor(Qt::white));
}

QTEST_MAIN(TstGauge)
#include "tst_gauge.moc"
