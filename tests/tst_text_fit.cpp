// Every text of every window fits its control: each label, button and menu caption,
// measured in the face the window really uses, lies whole inside the room its control
// has at the size the window gives it, and inside the window.

#include "tests/desktop_support.h"
#include "tests/expected_dialogs.h"
#include "ui/about_window.h"
#include "ui/desktop_setup.h"
#include "ui/file_cipher_window.h"
#include "ui/font_dialog.h"
#include "ui/go_to_line_window.h"
#include "ui/main_window.h"
#include "ui/splash_window.h"

#include <QCheckBox>
#include <QFontInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

using namespace velorn;

namespace {

using WindowMaker = std::function<std::unique_ptr<QWidget>()>;

// The text as drawn: access-key marks dropped, "&&" drawn as "&".
QString drawnText(const QString& text) {
    QString drawn;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // An ampersand is skipped and the character after it taken unread, so the second of a pair
        // stays: "&Open" gives "Open" and "R&&D" gives "R&D". One at the very end has nothing to
        // mark and is kept.
        if (text[i] == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        drawn += text[i];
    }
    return drawn;
}

// QFontInfo tells what the font request was matched to, so a misfit names the face and pixel size
// really drawn with, not the ones asked for.
QString describeFont(const QFont& font) {
    const QFontInfo real(font);
    return QStringLiteral("%1 %2px%3")
        .arg(real.family())
        .arg(real.pixelSize())
        .arg(real.bold() ? QStringLiteral(" bold") : QString());
}

// What of `widget`'s rectangle `inWidget` can be seen: clipped by every parent up to the
// window, in the window's coordinates.
QRect visiblePart(const QWidget* widget, const QRect& inWidget) {
    QRect visible = inWidget.translated(widget->mapTo(widget->window(), QPoint()));
    // The walk takes in the widget itself first and the window last, each rectangle moved to
    // window coordinates before it cuts. A room 100 pixels wide inside a parent that shows 60 of
    // them comes out 60 wide.
    for (const QWidget* w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget())
        visible &= QRect(w->mapTo(w->window(), QPoint()), w->size());
    return visible;
}

// Collects misfits instead of failing at the first one, so that one run of a row names them all.
// The check functions can be called in any order; they share just the count and the list.
class FitChecker {
public:
    // The text's box, placed in `room` as the control aligns it, must lie in what the
    // control shows of `room`.
    void check(const QWidget* control, const QString& text, const QFont& font, const QRect& room,
               Qt::Alignment alignment) {
        const QString drawn = drawnText(text);
        const QFontMetrics metrics(font);
        const QSize needed(metrics.horizontalAdvance(drawn), metrics.height());
        // alignedRect keeps the needed size even where the room is smaller, so the overhang falls
        // where the alignment puts it: a text 50 wide centred in a room 40 wide starts 5 pixels
        // left of it.
        const QRect placed =
            QStyle::alignedRect(control->layoutDirection(), alignment, needed, room);
        const QRect shown = visiblePart(control, room);
        const QRect placedInWindow = placed.translated(control->mapTo(control->window(), QPoint()));
        ++checked;
        // Both rectangles are in window coordinates by now. Testing against the visible part, not
        // the room itself, also catches text that a parent or the window's edge cuts.
        if (!shown.contains(placedInWindow)) {
            misfits << QStringLiteral("%1 \"%2\": needs %3x%4 in %5, shows %6x%7")
                           .arg(control->objectName(), drawn)
                           .arg(needed.width())
                           .arg(needed.height())
                           .arg(describeFont(font))
                           .arg(shown.width())
                           .arg(shown.height());
        }
    }

    void checkLabel(const QLabel* label) {
        // check measures one unwrapped line, so a wrapping label can't be judged by it and is left
        // out along with empty ones.
        if (label->text().isEmpty() || label->wordWrap())
            return;
        const int margin = label->margin();
        check(label, label->text(), label->font(),
              label->contentsRect().adjusted(margin, margin, -margin, -margin), label->alignment());
    }

    void checkButton(const QAbstractButton* button) {
        if (button->text().isEmpty())
            return;
        // The style works out the contents rectangle from this option, so it carries the state,
        // icon and default flags the button has; a missing flag could give a room of another size.
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        option.icon = button->icon();
        option.iconSize = button->iconSize();
        QStyle::SubElement contents = QStyle::SE_PushButtonContents;
        Qt::Alignment alignment = Qt::AlignCenter;
        if (const auto* push = qobject_cast<const QPushButton*>(button)) {
            if (push->isDefault())
                option.features |= QStyleOptionButton::DefaultButton;
            if (push->autoDefault())
                option.features |= QStyleOptionButton::AutoDefaultButton;
            if (push->isFlat())
                option.features |= QStyleOptionButton::Flat;
        } else if (qobject_cast<const QCheckBox*>(button)) {
            contents = QStyle::SE_CheckBoxContents;
            alignment = Qt::AlignLeft | Qt::AlignVCenter;
        } else if (qobject_cast<const QRadioButton*>(button)) {
            contents = QStyle::SE_RadioButtonContents;
            alignment = Qt::AlignLeft | Qt::AlignVCenter;
        } else {
            return; // tool buttons show their icons here
        }
        QRect room = button->style()->subElementRect(contents, &option, button);
        // The icon stands before the text, so its width and 4 more pixels come off the left: an
        // icon 16 wide moves the room's left edge by 20.
        if (!option.icon.isNull() && contents == QStyle::SE_PushButtonContents)
            room.adjust(option.iconSize.width() + 4, 0, 0, 0);
        check(button, button->text(), button->font(), room, alignment);
    }

    void checkMenuBar(QMenuBar* bar) {
        const auto actions = bar->actions();
        for (QAction* action : actions) {
            if (!action->isVisible() || action->text().isEmpty())
                continue;
            const QRect item = bar->actionGeometry(action);
            // A caption the bar has no room for goes to its overflow button.
            if (item.isEmpty()) {
                misfits << QStringLiteral("menu bar \"%1\": no room").arg(action->text());
                continue;
            }
            checkMenuItem(bar, bar->rect(), action, item);
            if (QMenu* menu = action->menu())
                checkMenu(menu);
        }
    }

    QStringList misfits;
    // Counts texts measured, not controls seen: skipped controls and captions without room add
    // nothing. textsFit takes zero as a failure.
    int checked = 0;

private:
    void checkMenu(QMenu* menu) {
        // A menu takes the size it asks for when it pops up.
        menu->ensurePolished();
        // The menu is not shown here, so its rectangle is built at the origin from the size hint;
        // actionGeometry answers in the same coordinates. Polishing comes first because style and
        // font can change the hint.
        const QRect popup(QPoint(), menu->sizeHint());
        const auto actions = menu->actions();
        for (QAction* action : actions) {
            if (action->isVisible() && !action->isSeparator() && !action->text().isEmpty())
                checkMenuItem(menu, popup, action, menu->actionGeometry(action));
        }
    }

    void checkMenuItem(QWidget* menu, const QRect& menuRect, const QAction* action,
                       const QRect& item) {
        const QString drawn = drawnText(action->text());
        const int needed = QFontMetrics(menu->font()).horizontalAdvance(drawn);
        ++checked;
        if (needed > item.width() || !menuRect.contains(item))
            misfits << QStringLiteral("%1 \"%2\": needs %3 in %4, has %5")
                           .arg(menu->objectName(), drawn)
                           .arg(needed)
                           .arg(describeFont(menu->font()))
                           .arg(item.width());
    }
};

} // namespace

// Qt Test runs initTestCase once, then init, textsFit and cleanup for each data row, so the
// desktop setup is shared and the dialog watch is new for each row.
class TstTextFit : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void textsFit_data();
    void textsFit();

private:
    std::optional<DesktopSetup> desktop_;
    // No box or dialog is declared: any that comes fails the row.
    std::unique_ptr<DeclaredDialogs> declared_;
};

void TstTextFit::init() {
    declared_ = std::make_unique<DeclaredDialogs>();
    declared_->watchBoxesOnly(); // the splash of the main window comes and goes
}

void TstTextFit::cleanup() {
    declared_->check();
    declared_.reset();
}

void TstTextFit::initTestCase() {
    // As the program starts: the faces that stand in for the layouts' face.
    desktop_.emplace(QLocale(QLocale::English, QLocale::UnitedStates));
}

Q_DECLARE_METATYPE(WindowMaker)

void TstTextFit::textsFit_data() {
    // The column holds a maker, not a window, because the window must be built inside the row,
    // after the scale check and once the dialogs' language is set.
    QTest::addColumn<WindowMaker>("make");
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("scale"); // empty: the scale this run started with
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale czech(QLocale::Czech, QLocale::Czechia);

    const std::vector<std::pair<const char*, WindowMaker>> windows{
        {"main window", [] { return std::make_unique<MainWindow>(nullptr, Dialogs::qt()); }},
        {"file cipher window",
         [] { return std::make_unique<FileCipherWindow>(nullptr, Dialogs::qt()); }},
        {"splash", [] { return std::make_unique<SplashWindow>(nullptr, Dialogs::qt()); }},
        {"about", [] { return std::make_unique<AboutWindow>(nullptr, Dialogs::qt()); }},
        // As many lines as a text the memo can hold has: the widest count.
        {"go to line window",
         [] {
             // A line end takes two bytes and the text stays below the capacity. With a capacity
             // of 10 the longest text has 9 bytes, so at most 4 line ends and 5 lines, which is 10
             // / 2.
             return std::make_unique<GoToLineWindow>(nullptr, TextModel::Capacity / 2,
                                                     TextModel::Capacity / 2 - 1);
         }},
    };
    // Five windows at three scales make 15 rows; the font dialog adds two, at the starting scale
    // alone.
    for (const QString& scale : {QString(), QStringLiteral("1.5"), QStringLiteral("2")}) {
        for (const auto& [name, make] : windows) {
            const QString row = scale.isEmpty()
                                    ? QString::fromLatin1(name)
                                    : QStringLiteral("%1 at %2").arg(QLatin1String(name), scale);
            QTest::newRow(qPrintable(row)) << make << english << scale;
        }
    }
    const WindowMaker fontDialog = [] { return std::make_unique<FontColorDialog>(); };
    QTest::newRow("font dialog, English") << fontDialog << english << QString();
    QTest::newRow("font dialog, Czech") << fontDialog << czech << QString();
}

void TstTextFit::textsFit() {
    QFETCH(WindowMaker, make);
    QFETCH(QLocale, locale);
    QFETCH(QString, scale);
    // Where atScale gives false, the row ends here and builds no window.
    if (!scale.isEmpty() && !testing_support::atScale(scale))
        return;
    // The dialogs' language, for this window only.
    std::optional<DesktopSetup> language;
    if (locale.language() != QLocale::English) {
        language.emplace(locale);
        // Without this the row could measure English texts under a Czech name and pass.
        QVERIFY(language->dialogsInCzech());
    }

    const std::unique_ptr<QWidget> window = make();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));

    FitChecker fit;
    const auto labels = window->findChildren<QLabel*>();
    for (const QLabel* label : labels) {
        // Controls hidden within the window are passed over, since their texts are not on show.
        if (label->isVisibleTo(window.get()))
            fit.checkLabel(label);
    }
    const auto buttons = window->findChildren<QAbstractButton*>();
    for (const QAbstractButton* button : buttons) {
        if (button->isVisibleTo(window.get()))
            fit.checkButton(button);
    }
    const auto menuBars = window->findChildren<QMenuBar*>();
    for (QMenuBar* bar : menuBars)
        fit.checkMenuBar(bar);

    qInfo("%d texts in %s", fit.checked, qPrintable(describeFont(window->font())));
    // A window in which nothing was found to measure would otherwise pass.
    QVERIFY(fit.checked > 0);
    if (!fit.misfits.isEmpty())
        QFAIL(qPrintable(QStringLiteral("texts cut off:\n  ") + fit.misfits.join("\n  ")));
}

QTEST_MAIN(TstTextFit)
#include "tst_text_fit.moc"
