/*
 * Helps tests judge a window under a dark theme and at other screen scales. darkPalette and
 * contrast are plain calculations: one builds the colours, the other measures how far two of them
 * stand apart. atScale splits a test row over two processes: the parent starts the child and
 * judges its exit and output, while the child finds its scale already set and goes on to the row's
 * checks.
 */
#include "tests/desktop_support.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTest>

#include <cmath>

namespace testing_support {

QPalette darkPalette() {
    const QColor window(0x35, 0x35, 0x35);
    const QColor base(0x2a, 0x2a, 0x2a);
    const QColor text(0xee, 0xee, 0xee);
    const QColor greyed(0x7f, 0x7f, 0x7f);
    QPalette dark(text, window, window.lighter(150), window.darker(200), window.darker(150), text,
                  text, base, window);
    // The constructor gave every colour group the same colours, so the disabled ones are set apart
    // afterwards.
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(QPalette::Disabled, role, greyed);
    dark.setColor(QPalette::Disabled, QPalette::Base, window);
    return dark;
}

namespace {

// Undoes the sRGB curve of each channel before weighting it; the weights add up to 1, so black
// gives 0 and white 1.
double luminance(const QColor& colour) {
    const auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

} // namespace

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    // The larger value goes on top, so the order of the arguments does not matter. White on black
    // gives 1.05 / 0.05 = 21, equal colours 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool atScale(const QString& scale) {
    // Compared as text: with the variable unset, even scale "1" goes to a child. The child gets
    // this very string, so it takes this branch and starts no further process.
    if (qEnvironmentVariable("QT_SCALE_FACTOR") == scale) {
        const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
        // Catches a screen that did not take up the factor, where the row's checks would prove
        // nothing.
        if (!qFuzzyCompare(ratio, scale.toDouble())) {
            QTest::qFail(
                qPrintable(QStringLiteral("the screen is at %1, not %2").arg(ratio).arg(scale)),
                __FILE__, __LINE__);
            return false;
        }
        return true;
    }
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    const QString row = QString::fromLatin1(QTest::currentTestFunction()) + QLatin1Char(':') +
                        QString::fromLatin1(QTest::currentDataTag());
    child.start(QCoreApplication::applicationFilePath(), {row});
    const bool finished = child.waitForFinished(120'000);
    const QByteArray output = child.readAll();
    // A timeout after two minutes, a crash and a failed check all end here, with the child's
    // merged output as the message.
    if (!finished || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        QTest::qFail(
            qPrintable(
                QStringLiteral("at scale %1:\n%2").arg(scale, QString::fromLocal8Bit(output))),
            __FILE__, __LINE__);
    } else if (!output.contains(", 0 failed, 0 skipped")) {
        // A row that skipped itself there has shown nothing.
        QTest::qFail(qPrintable(QStringLiteral("at scale %1 the row did not pass:\n%2")
                                    .arg(scale, QString::fromLocal8Bit(output))),
                     __FILE__, __LINE__);
    }
    return false;
}

} // namespace testing_support
