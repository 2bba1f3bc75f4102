// Every text of every window reads against what it is drawn on, under a light and a dark
// theme: a contrast of at least 4.5:1, measured on the window as drawn.

#include "tests/desktop_support.h"
#include "tests/expected_dialogs.h"
#include "ui/about_window.h"
#include "ui/file_cipher_window.h"
#include "ui/go_to_line_window.h"
#include "ui/main_window.h"
#include "ui/memo_edit.h"
#include "ui/splash_window.h"

#include <QApplication>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QTest>

#include <functional>
#include <memory>

using namespace velorn;
using testing_support::contrast;

namespace {

using WindowMaker = std::function<std::unique_ptr<QWidget>()>;

// The colour most of `area` of `image` is drawn in.
QColor dominantColour(const QImage& image, const QRect& area) {
    QHash<QRgb, int> counts;
    // Clipped because QImage::pixel() must not be asked for a point outside the image.
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb most = 0;
    // Starts below any real count, so the first colour is always taken. An area with no pixels
    // leaves the colour at 0, black. On a tie the winner depends on the hash's order.
    int mostCount = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > mostCount) {
            most = it.key();
            mostCount = it.value();
        }
    }
    return QColor::fromRgb(most);
}

// The text colour must be looked up in the group the widget is drawn with. Disabled comes first,
// as a disabled widget in an active window is still drawn disabled.
QPalette::ColorGroup groupOf(const QWidget* widget) {
    if (!widget->isEnabled())
        return QPalette::Disabled;
    return widget->isActiveWindow() ? QPalette::Active : QPalette::Inactive;
}

} // namespace

// Lets a WindowMaker travel through the QVariant of a test data column. It stands outside the
// unnamed namespace because the macro specialises a Qt template.
Q_DECLARE_METATYPE(WindowMaker)

class TstContrast : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { original_ = QApplication::palette(); }
    void init() {
        declared_ = std::make_unique<DeclaredDialogs>();
        declared_->watchBoxesOnly(); // the splash of the main window comes and goes
    }
    void cleanup() {
        // The palette belongs to the whole application, so without this a dark row would colour
        // what runs after it.
        QApplication::setPalette(original_);
        declared_->check();
        declared_.reset();
    }
    void textsRead_data();
    void textsRead();

private:
    QPalette original_;
    // No box or dialog is declared: any that comes fails the row.
    std::unique_ptr<DeclaredDialogs> declared_;
};

void TstContrast::textsRead_data() {
    QTest::addColumn<WindowMaker>("make");
    QTest::addColumn<QPalette>("theme");
    // Labels whose text and background colours are both the layout's own: red on white.
    QTest::addColumn<QStringList>("fixedPairs");
    // How many memos the window holds: a memo not found is a memo not checked.
    QTest::addColumn<int>("memos");

    const std::vector<std::tuple<const char*, WindowMaker, QStringList, int>> windows{
        {"main window", [] { return std::make_unique<MainWindow>(nullptr, Dialogs::qt()); }, {}, 1},
        {"file cipher window",
         [] { return std::make_unique<FileCipherWindow>(nullptr, Dialogs::qt()); },
         {},
         0},
        {"splash",
         [] { return std::make_unique<SplashWindow>(nullptr, Dialogs::qt()); },
         {"Label1"},
         0},
        {"about",
         [] { return std::make_unique<AboutWindow>(nullptr, Dialogs::qt()); },
         {"Label4"},
         0},
        {"go to line window",
         [] { return std::make_unique<GoToLineWindow>(nullptr, 17, 3); },
         {},
         0},
    };
    const std::vector<std::pair<const char*, QPalette>> themes{
        {"light", QApplication::style()->standardPalette()},
        {"dark", testing_support::darkPalette()},
    };
    // Every window is paired with both themes, ten rows in all, with names such as "splash, dark".
    for (const auto& [window, make, fixedPairs, memos] : windows)
        for (const auto& [theme, palette] : themes)
            QTest::newRow(qPrintable(
                QStringLiteral("%1, %2").arg(QLatin1String(window), QLatin1String(theme))))
                << make << palette << fixedPairs << memos;
}

void TstContrast::textsRead() {
    QFETCH(WindowMaker, make);
    QFETCH(QPalette, theme);
    QFETCH(QStringList, fixedPairs);
    QFETCH(int, memos);
    // Set before the window is made, so that colours a constructor takes from the palette belong
    // to the theme too.
    QApplication::setPalette(theme);

    const std::unique_ptr<QWidget> window = make();
    // Names in the file fields, text in the memo: something to read everywhere.
    for (QLineEdit* field : window->findChildren<QLineEdit*>())
        field->setText(QStringLiteral("/home/uživatel/dopis.txt"));
    // Fails when a memo is missing, or when one was added to the layout and not to the table.
    QCOMPARE(window->findChildren<MemoEdit*>().size(), memos);
    for (MemoEdit* memo : window->findChildren<MemoEdit*>())
        memo->replaceText("Text dokumentu");
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const QImage drawn = window->grab().toImage();
    // The grabbed image is in device pixels while widget geometry is not, so areas are scaled
    // before they are looked up in it.
    const qreal scale = drawn.devicePixelRatio();

    QStringList unreadable;
    int checked = 0;
    // Takes the text colour from the palette and the background from the picture. That works while
    // the letters cover less of the area than what lies behind them.
    const auto check = [&](const QWidget* widget, QPalette::ColorRole textRole, const QRect& area) {
        // Hidden widgets are not in the picture; they are passed over and not counted.
        if (!widget->isVisibleTo(window.get()))
            return;
        // The area moves from the widget's coordinates to the window's, then to the image's: at a
        // scale of 2, a 100 x 30 area at (10, 20) becomes 200 x 60 at (20, 40).
        const QRect inWindow(widget->mapTo(window.get(), area.topLeft()), area.size());
        const QRect device((QRectF(inWindow).topLeft() * scale).toPoint(),
                           (QSizeF(inWindow.size()) * scale).toSize());
        const QColor text = widget->palette().color(groupOf(widget), textRole);
        const QColor background = dominantColour(drawn, device);
        const double ratio = contrast(text, background);
        ++checked;
        // Unreadable texts are gathered, not failed at once, so a single run names them all.
        // Exactly 4.5 passes.
        if (ratio < 4.5)
            unreadable << QStringLiteral("%1: %2 on %3 is %4:1")
                              .arg(widget->objectName(), text.name(), background.name())
                              .arg(ratio, 0, 'f', 2);
    };
    for (const QLabel* label : window->findChildren<QLabel*>()) {
        if (!label->text().isEmpty() && !fixedPairs.contains(label->objectName()))
            check(label, label->foregroundRole(), label->rect());
    }
    // Three pixels are cut from each side to keep the field's frame out of the colour count.
    for (const QLineEdit* field : window->findChildren<QLineEdit*>())
        check(field, QPalette::Text, field->rect().adjusted(3, 3, -3, -3));
    // The viewport is the widget the memo's text is drawn on, so its palette and area are the ones
    // to check.
    for (const MemoEdit* memo : window->findChildren<MemoEdit*>())
        check(memo->viewport(), QPalette::Text, memo->viewport()->rect());

    // Without this, a window in which no text was found would pass unchecked.
    QVERIFY(checked > 0);
    if (!unreadable.isEmpty())
        QFAIL(qPrintable(QStringLiteral("hard to read:\n  ") + unreadable.join("\n  ")));
}

QTEST_MAIN(TstContrast)
#include "tst_contrast.moc"
