// A monkey for the memo's view: long seeded sequences of real key, mouse, wheel, input-method,
// drag-and-drop, resize, font and paint events sent to a MemoEdit offscreen, each checked
// against a plain reference of the bytes and against the view's own invariants. A failing
// sequence is shrunk to the shortest that still fails the same way, and printed.
//
//   monkey_text_view [--seed N] [--sequences N | --seconds S] [--events N] [--jobs N]
//                    [--paint-each 0|1]
//
// runs the sequences of the seeds N, N+1, ... (each --events long, 2000 unless told), as
// many as asked or for as long as asked; with --jobs, that many workers share the seeds
// (the worker k of J takes N+k, N+k+J, ...), each for the whole time, or for its share of
// the sequences. The same seed always gives the same sequence. --paint-each 1 repaints
// after every event (slower), besides the paints that the sequences hold.
// Each sequence runs in a child process of its own, so that a crash, an abort or a
// sanitizer's report is caught, shrunk and printed like any other failure.
#include "ui/memo_edit.h"
#include "ui/windows1250.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QWheelEvent>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

using velorn::MemoEdit;

namespace {

// The mime type under which dragged data carries raw bytes of the memo's text, beside or instead
// of its Unicode text.
const QString BytesFormat = QStringLiteral("application/x-velorn-windows-1250");

// An operation is known in three places that must agree: Generator::step draws it and fills its
// fields, described() prints it, and Run::perform sends it and predicts its effect. One that a
// read-only memo must refuse also belongs in Run::editing.
enum class Op {
    Type,
    Enter,
    Backspace,
    Delete,
    CtrlBackspace,
    CtrlDelete,
    Motion,
    SelectAll,
    Cut,
    Copy,
    Paste,
    Undo,
    Redo,
    ClipboardFromElsewhere,
    Press,
    MouseMove,
    Release,
    DoubleClick,
    Wheel,
    Preedit,
    Commit,
    EmptyInputMethod,
    DragEnter,
    DragMove,
    DragLeave,
    Drop,
    Resize,
    Font,
    Paint,
    ReadOnly,
    AccessibleReplace,
    EditFromElsewhere,
    Load,
    Rewrite,
    ContextMenu,
    Focus,
};

// The context menu's actions, in its order: undo, redo, cut, copy, paste, delete, select all.
constexpr int MenuActions = 7;
// The values are indexes into the menu's actions with the separators left out, so their order has
// to be the menu's own.
enum MenuAction { MenuUndo, MenuRedo, MenuCut, MenuCopy, MenuPaste, MenuDelete, MenuSelectAll };

// What a dragged or pasted mime data holds.
enum MimeKind { TextOnly, BytesAndText, BytesOnly, Neither };

// One event with its random choices already made. Since nothing is drawn while it runs, a step can
// be replayed, printed or left out without changing the others.
struct Step {
    Op op = Op::Paint;
    int x = 0;
    int y = 0;
    // Key, button, wheel delta, width, font size, replacement start: as the op says.
    int a = 0;
    // Modifiers, replacement length, height, mime kind: as the op says.
    int b = 0;
    // Text to type, commit, paste, drop or insert, in Unicode as the platform would hand it over.
    QString text;
    // Raw bytes for drags, loads and rewrites. They may hold lone CRs and LFs, which the reference
    // normalises for itself.
    std::string bytes;
};

// The start text has to be in normal form already, with CR and LF in pairs only, because Run takes
// it as its reference unchanged.
struct Sequence {
    std::string start;
    std::vector<Step> steps;
};

// The reference's own view of the table: each character of a byte, and back.
struct Table {
    // Character to byte, for text that comes in. A character missing here becomes '?' in
    // entered().
    std::map<char32_t, char> byteOf;
    // Byte to character, indexed by the unsigned value of the byte.
    std::array<QString, 256> shown;
    Table() {
        for (int byte = 0; byte < 256; ++byte) {
            const char ch = static_cast<char>(byte);
            shown[static_cast<std::size_t>(byte)] =
                velorn::decodeWindows1250(std::string_view(&ch, 1));
            // Taken by code point, so the decoding of a single byte must give at least one
            // character.
            const char32_t code = shown[static_cast<std::size_t>(byte)].toUcs4().at(0);
            // The symbol of the byte 0 stands for it on screen only.
            if (byte != 0)
                byteOf[code] = ch;
        }
    }
};

// Built on the first call and shared from then on; a forked child inherits it if the parent has
// already used it.
const Table& table() {
    static const Table instance;
    return instance;
}

// Lone CR and lone LF become CR LF, as every text enters the model.
std::string normalised(std::string_view bytes) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // A CR takes a directly following LF with it, so a pair stays one line end: "a\r\n\rb\n"
        // becomes "a\r\n\r\nb\r\n".
        if (bytes[i] == '\r') {
            out += "\r\n";
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
        } else if (bytes[i] == '\n') {
            out += "\r\n";
        } else {
            out += bytes[i];
        }
    }
    return out;
}

// Text as it enters: each character outside the table one '?', the paragraph and line
// separators a line break.
std::string entered(const QString& text) {
    std::string out;
    // Read by code point, so a character of two UTF-16 units becomes one '?' and not two.
    for (const char32_t code : text.toUcs4()) {
        if (code == U'\u2028' || code == U'\u2029' || code == U'\n' || code == U'\r') {
            // CR and LF go out bare, and normalised() pairs them at the end: "\r\n" gives one line
            // end and "\n\r" gives two. A separator goes out as a whole pair at once, so it cannot
            // merge with a neighbour.
            out += code == U'\r' ? "\r" : (code == U'\n' ? "\n" : "\r\n");
            continue;
        }
        const auto found = table().byteOf.find(code);
        out += found == table().byteOf.end() ? '?' : found->second;
    }
    return normalised(out);
}

// What assistive technology reads: one character a byte, a line end one "\n".
QString accessibleOf(const std::string& bytes) {
    QString out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Only a whole CR LF counts as one character; every other byte, a zero byte included,
        // shows as the table has it.
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            out += u'\n';
            ++i;
        } else {
            out += table().shown[static_cast<unsigned char>(bytes[i])];
        }
    }
    return out;
}

// Turns a byte offset into a character offset by taking off one for each CR LF that lies wholly
// before it. In "a\r\nb" the offset 3 has one such pair before it and gives 2.
std::int64_t charactersBefore(const std::string& bytes, std::int64_t position) {
    std::int64_t breaks = 0;
    for (std::int64_t i = 0; i + 1 < position; ++i)
        if (bytes[static_cast<std::size_t>(i)] == '\r' &&
            bytes[static_cast<std::size_t>(i + 1)] == '\n')
            ++breaks;
    return position - breaks;
}

// ---- The generator ----

class Generator {
public:
    // The seed alone decides the sequence. Adding, removing or reordering a draw anywhere below
    // changes what existing seeds produce.
    explicit Generator(std::uint64_t seed)
        : random_(seed) {}

    // The start text is drawn first, then the steps, one after another. The flag carries from step
    // to step whether the left button is thought to be down, so that moves after a press mostly
    // come as drags.
    Sequence sequence(int events) {
        Sequence sequence;
        sequence.start = text();
        bool down = false;
        for (int i = 0; i < events; ++i)
            sequence.steps.push_back(step(down));
        return sequence;
    }

private:
    // Gives 0 to n-1, so n must be above zero. The standard fixes what this engine returns, while
    // it leaves the results of its distributions to each library.
    int below(int n) { return static_cast<int>(random_() % static_cast<std::uint64_t>(n)); }
    bool chance(int percent) { return below(100) < percent; }

    QString character() {
        // Characters that are rare or awkward in this text: some have no byte in the table, two
        // are Unicode line separators, some are control characters, and one takes two UTF-16
        // units.
        static const char32_t outside[] = {U'ж',      U'中', U'\U0001F600', U'\u2029', U'\u2400',
                                           U'\u2028', U'ő',  U'\t',         U'\x01',   U'\u0081'};
        if (chance(85)) {
            // Sixty draws in a hundred give a lower-case letter. Of the rest, three in ten are
            // spaces and the others any byte from 0x20 to 0xff.
            const int byte = chance(60) ? 'a' + below(26) : (chance(30) ? ' ' : 0x20 + below(224));
            return table().shown[static_cast<std::size_t>(byte)];
        }
        return QString::fromUcs4(&outside[below(std::size(outside))], 1);
    }

    // The length runs from 0 to `most`, so an empty string is a normal result and the steps that
    // use one must allow for it.
    QString string(int most) {
        QString out;
        const int length = below(most + 1);
        // CR and LF are drawn singly, so a string may hold lone ones as well as a pair formed by
        // chance.
        for (int i = 0; i < length; ++i)
            out += chance(8) ? QString(chance(50) ? u'\n' : u'\r') : character();
        return out;
    }

    // One text in ten is empty; the others have 1 to 12 lines of up to five words each. CR and LF
    // come in pairs only, as Run needs of a start text.
    std::string text() {
        std::string out;
        const int lines = chance(10) ? 0 : 1 + below(12);
        for (int line = 0; line < lines; ++line) {
            if (line > 0)
                out += "\r\n";
            const int words = below(6);
            for (int word = 0; word < words; ++word) {
                if (word > 0)
                    out += chance(90) ? ' ' : '\t';
                const int length = 1 + below(7);
                // One byte in twenty is out of the ordinary: either a zero byte or one from 0x80
                // to 0xff. Neither range holds a CR or an LF.
                for (int i = 0; i < length; ++i)
                    out += chance(95) ? static_cast<char>('a' + below(26))
                                      : static_cast<char>(chance(50) ? 0 : 0x80 + below(128));
            }
        }
        return out;
    }

    // Each coordinate decides for itself whether to stray. The usual ranges, 0 to 259 and 0 to
    // 219, roughly cover a memo that starts at 300 by 200, and the wide ones begin at -30.
    void point(Step& step) {
        // Mostly over the text, now and then beyond the edges.
        step.x = chance(90) ? below(260) : -30 + below(400);
        step.y = chance(90) ? below(220) : -30 + below(320);
    }

    // The arguments say which modifiers the operation allows. One that is not allowed costs no
    // draw.
    int modifiers(bool shift, bool ctrl) {
        int out = 0;
        if (shift && chance(40))
            out |= Qt::ShiftModifier;
        if (ctrl && chance(30))
            out |= Qt::ControlModifier;
        return out;
    }

    // Draws one step. `down` is read and updated here, and it is the generator's own idea of the
    // left button, separate from the button state that Run keeps.
    Step step(bool& down) {
        Step step;
        // The limits below are running totals, so the weight of an operation is the distance from
        // the limit before it: typing has 220 parts of 1014, a load just one (the roll 999), and
        // the final branch two. A new operation needs a range of its own and a larger total here.
        const int roll = below(1014);
        if (roll < 220) {
            step.op = Op::Type;
            // Now and then several characters arrive in one key event, or none at all.
            step.text = chance(95) ? character() : string(3);
            step.b = modifiers(true, false);
        } else if (roll < 250) {
            step.op = Op::Enter;
        } else if (roll < 300) {
            step.op = Op::Backspace;
        } else if (roll < 340) {
            step.op = Op::Delete;
        } else if (roll < 355) {
            step.op = Op::CtrlBackspace;
        } else if (roll < 370) {
            step.op = Op::CtrlDelete;
        } else if (roll < 520) {
            static const int keys[] = {Qt::Key_Left,   Qt::Key_Right,   Qt::Key_Up,
                                       Qt::Key_Down,   Qt::Key_Home,    Qt::Key_End,
                                       Qt::Key_PageUp, Qt::Key_PageDown};
            step.op = Op::Motion;
            step.a = keys[below(std::size(keys))];
            step.b = modifiers(true, true);
        } else if (roll < 535) {
            step.op = Op::SelectAll;
        } else if (roll < 550) {
            step.op = Op::Cut;
            // A nonzero value picks the other shortcut for the same command, here Shift+Delete.
            // Copy and paste use the field in the same way.
            step.a = chance(30);
        } else if (roll < 565) {
            step.op = Op::Copy;
            step.a = chance(30);
        } else if (roll < 590) {
            step.op = Op::Paste;
            step.a = chance(30);
        } else if (roll < 615) {
            step.op = Op::Undo;
        } else if (roll < 630) {
            step.op = Op::Redo;
        } else if (roll < 635) {
            step.op = Op::ClipboardFromElsewhere;
            step.text = string(8);
        } else if (roll < 700) {
            step.op = Op::Press;
            point(step);
            // Left nine times in ten, with the rest split between middle and right.
            step.a =
                chance(90) ? Qt::LeftButton : (chance(50) ? Qt::MiddleButton : Qt::RightButton);
            step.b = modifiers(true, false);
            // Only the left button is followed, as a Release step lets go of that one.
            down = down || step.a == Qt::LeftButton;
        } else if (roll < 770) {
            step.op = Op::MouseMove;
            point(step);
            // One move in ten made with no button down still claims the left one, as if its press
            // had gone elsewhere.
            step.a = down || chance(10) ? Qt::LeftButton : Qt::NoButton;
        } else if (roll < 820) {
            step.op = Op::Release;
            point(step);
            down = false;
        } else if (roll < 845) {
            step.op = Op::DoubleClick;
            point(step);
            // The button stays down after a double click, so the moves that follow extend the
            // selection it began.
            down = true;
        } else if (roll < 860) {
            step.op = Op::Wheel;
            point(step);
            // A delta of 120 is one notch of an ordinary wheel; the other values, 1 to 400, stand
            // for finer or faster devices.
            step.a = (chance(50) ? 1 : -1) * (chance(70) ? 120 : 1 + below(400));
            step.b = modifiers(true, true);
        } else if (roll < 880) {
            step.op = Op::Preedit;
            step.text = string(3);
            // Runs from -1 to 3, where -1 means that the event carries no cursor attribute. The
            // cursor may lie beyond the end of the short pre-edit.
            step.a = below(5) - 1;
        } else if (roll < 905) {
            step.op = Op::Commit;
            step.text = string(3);
            // Half of the commits also replace a range, starting 5 bytes before to 3 after the
            // caret and up to 6 long, which often reaches past the ends of the line. The others
            // leave both fields at zero, a plain commit.
            if (chance(50)) {
                step.a = below(9) - 5;
                step.b = below(7);
            }
        } else if (roll < 912) {
            step.op = Op::EmptyInputMethod;
        } else if (roll < 962) {
            const int which = below(4);
            // The four drag events are drawn independently, so moves, leaves and drops also come
            // with no enter before them. Run keeps track of whether a drag was taken.
            step.op = which == 0
                          ? Op::DragEnter
                          : (which == 1 ? Op::DragMove : (which == 2 ? Op::Drop : Op::DragLeave));
            point(step);
            step.a = chance(50) ? Qt::CopyAction : Qt::MoveAction;
            // One of the four MimeKind values.
            step.b = below(4);
            step.text = string(5);
            // Up to four bytes, with lone CRs and LFs and zero bytes among them, so a drop also
            // tests how raw bytes are normalised.
            for (int i = below(5); i > 0; --i)
                step.bytes += static_cast<char>(chance(20) ? (chance(50) ? '\r' : '\n')
                                                           : (chance(10) ? 0 : below(256)));
        } else if (roll < 972) {
            step.op = Op::Resize;
            step.a = 20 + below(400);
            step.b = 20 + below(300);
        } else if (roll < 980) {
            step.op = Op::Font;
            step.a = 4 + below(30);
            // Six bits: the lower two choose the family, the upper four switch bold, italic,
            // underline and strike-out.
            step.b = below(64);
        } else if (roll < 988) {
            // Now and then the posted update requests too, which paint as the loop would.
            step.op = Op::Paint;
            step.a = below(2);
        } else if (roll < 991) {
            step.op = Op::ReadOnly;
            // Read-only is switched on in three draws of ten and off in the rest, so that a
            // sequence does not spend long in a state where its edits change nothing.
            step.a = chance(30);
        } else if (roll < 996) {
            step.op = Op::AccessibleReplace;
            // Both ends run from -2 to 57 and in either order, so the call also gets negative,
            // reversed and overlong ranges.
            step.a = below(60) - 2;
            step.b = below(60) - 2;
            step.text = string(4);
        } else if (roll < 999) {
            step.op = Op::EditFromElsewhere;
            // A raw number, which Run reduces to the length that the text has by then. It
            // therefore stays usable when shrinking takes out earlier steps and the text has
            // another length.
            step.a = below(1 << 20);
            // At least half of these edits remove nothing and only insert.
            step.b = chance(50) ? 0 : below(6);
            step.text = string(3);
        } else if (roll < 1000) {
            step.op = Op::Load;
            step.bytes = text();
        } else if (roll < 1008) {
            step.op = Op::ContextMenu;
            step.a = below(MenuActions);
        } else if (roll < 1012) {
            step.op = Op::Focus;
            step.a = below(2);
        } else {
            // Every one of a byte replaced by a few (replace all), line ends among them.
            step.op = Op::Rewrite;
            // The byte to replace is mostly a letter, but may be one half of the line ends. With
            // no replacement bytes drawn below, the rewrite simply deletes it.
            step.a = chance(20) ? (chance(50) ? '\r' : '\n') : 'a' + below(26);
            for (int i = below(4); i > 0; --i)
                step.bytes +=
                    static_cast<char>(chance(20) ? (chance(50) ? '\r' : '\n') : 'a' + below(26));
        }
        return step;
    }

    std::mt19937_64 random_;
};

// ---- Printing ----

QString quoted(const QString& text) {
    QString out = QStringLiteral("\"");
    for (const QChar ch : text) {
        if (ch.unicode() < 0x20 || ch.unicode() == '"' || ch.unicode() == '\\' || !ch.isPrint())
            out += QStringLiteral("\\u%1").arg(ch.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += ch;
    }
    return out + u'"';
}

QString quotedBytes(const std::string& bytes) {
    QString out = QStringLiteral("\"");
    for (const char ch : bytes) {
        const auto byte = static_cast<unsigned char>(ch);
        // Everything but printable ASCII is shown as hex, so a line end reads \x0d\x0a and the
        // output stays on one line.
        if (byte < 0x20 || byte >= 0x7f || byte == '"' || byte == '\\')
            out += QStringLiteral("\\x%1").arg(byte, 2, 16, QLatin1Char('0'));
        else
            out += QLatin1Char(ch);
    }
    return out + u'"';
}

QString modifiersText(int modifiers) {
    // Ctrl comes first, as shortcuts are usually written. With no modifier the result is empty and
    // can stand in front of a key name as it is.
    QString out;
    if (modifiers & Qt::ControlModifier)
        out += QStringLiteral("Ctrl+");
    if (modifiers & Qt::ShiftModifier)
        out += QStringLiteral("Shift+");
    return out;
}

QString described(const Step& step) {
    const QString at = QStringLiteral("(%1, %2)").arg(step.x).arg(step.y);
    // In the order of MimeKind, whose value is the index.
    static const char* const mimes[] = {"text", "bytes and text", "bytes", "no text"};
    // There is no default label, so a compiler that warns of unhandled enumerators points here
    // when an operation is added.
    switch (step.op) {
    case Op::Type:
        return QStringLiteral("type %1%2").arg(modifiersText(step.b), quoted(step.text));
    case Op::Enter:
        return QStringLiteral("key Enter");
    case Op::Backspace:
        return QStringLiteral("key Backspace");
    case Op::Delete:
        return QStringLiteral("key Delete");
    case Op::CtrlBackspace:
        return QStringLiteral("key Ctrl+Backspace");
    case Op::CtrlDelete:
        return QStringLiteral("key Ctrl+Delete");
    case Op::Motion:
        return QStringLiteral("key %1%2")
            .arg(modifiersText(step.b), QKeySequence(step.a).toString());
    case Op::SelectAll:
        return QStringLiteral("select all");
    case Op::Cut:
        return step.a ? QStringLiteral("cut by Shift+Delete") : QStringLiteral("cut");
    case Op::Copy:
        return step.a ? QStringLiteral("copy by Ctrl+Insert") : QStringLiteral("copy");
    case Op::Paste:
        return step.a ? QStringLiteral("paste by Shift+Insert") : QStringLiteral("paste");
    case Op::Undo:
        return QStringLiteral("undo");
    case Op::Redo:
        return QStringLiteral("redo");
    case Op::ClipboardFromElsewhere:
        return QStringLiteral("clipboard from elsewhere %1").arg(quoted(step.text));
    case Op::Press:
        return QStringLiteral("press %1button %2 at %3")
            .arg(modifiersText(step.b))
            .arg(step.a == Qt::LeftButton ? "left"
                                          : (step.a == Qt::MiddleButton ? "middle" : "right"))
            .arg(at);
    case Op::MouseMove:
        return QStringLiteral("move to %1%2").arg(at, step.a ? " (left down)" : "");
    case Op::Release:
        return QStringLiteral("release left at %1").arg(at);
    case Op::DoubleClick:
        return QStringLiteral("double click at %1, left kept down").arg(at);
    case Op::Wheel:
        return QStringLiteral("wheel %1%2 at %3").arg(modifiersText(step.b)).arg(step.a).arg(at);
    case Op::Preedit:
        return QStringLiteral("input method pre-edit %1, cursor %2")
            .arg(quoted(step.text))
            .arg(step.a);
    case Op::Commit:
        return QStringLiteral("input method commit %1 replacing %2 from %3")
            .arg(quoted(step.text))
            .arg(step.b)
            .arg(step.a);
    case Op::EmptyInputMethod:
        return QStringLiteral("input method event with neither pre-edit nor commit");
    case Op::DragEnter:
    case Op::DragMove:
    case Op::Drop:
        return QStringLiteral("%1 at %2, %3, %4: text %5, bytes %6")
            .arg(step.op == Op::DragEnter ? "drag enter"
                                          : (step.op == Op::DragMove ? "drag move" : "drop"),
                 at, step.a == Qt::CopyAction ? "copy" : "move", mimes[step.b], quoted(step.text),
                 quotedBytes(step.bytes));
    case Op::DragLeave:
        return QStringLiteral("drag leave");
    case Op::Resize:
        return QStringLiteral("resize to %1x%2").arg(step.a).arg(step.b);
    case Op::Font:
        return QStringLiteral("font %1 px, style %2").arg(step.a).arg(step.b);
    case Op::Paint:
        return step.a ? QStringLiteral("posted events sent (the update's paint)")
                      : QStringLiteral("paint");
    case Op::ReadOnly:
        return step.a ? QStringLiteral("read-only") : QStringLiteral("editable");
    case Op::AccessibleReplace:
        return QStringLiteral("accessible replace of characters %1 to %2 with %3")
            .arg(step.a)
            .arg(step.b)
            .arg(quoted(step.text));
    case Op::EditFromElsewhere:
        return QStringLiteral("edit from elsewhere: %1 bytes at the place %2 replaced with %3")
            .arg(step.b)
            .arg(step.a)
            .arg(quoted(step.text));
    case Op::Load:
        return QStringLiteral("load %1").arg(quotedBytes(step.bytes));
    case Op::Rewrite:
        return QStringLiteral("rewrite: every %1 replaced with %2")
            .arg(quotedBytes(std::string(1, static_cast<char>(step.a))), quotedBytes(step.bytes));
    case Op::ContextMenu: {
        // In the order of MenuAction, whose value is the index.
        static const char* const actions[] = {"Undo",  "Redo",   "Cut",       "Copy",
                                              "Paste", "Delete", "Select All"};
        return QStringLiteral("context menu: %1").arg(actions[step.a]);
    }
    case Op::Focus:
        return step.a ? QStringLiteral("focus in") : QStringLiteral("focus out");
    }
    return {};
}

// ---- The run of one sequence, with its checks ----

// What a child tells its parent: how far it got, and what failed.
struct Outcome {
    // The index of the step being performed, or the number of steps once all have passed. It is
    // written before a step begins, so that a crash still tells where it happened.
    int reached = 0;
    // 0 while nothing has failed. 1 is a failed edit, 2 an exception, 3 undo or redo, 4 the text,
    // 5 a caret out of place, 6 the line count, 7 the accessible text, 8 its events, 9 a query, 10
    // the caret and 11 the context menu. runApart adds those above 100. Shrinking compares this
    // number alone, so different checks need different values.
    int kind = 0;
};

// Plays one sequence against a real memo and a plain string. For each step, perform() first works
// out what the string, the caret and the anchor should become, mostly from the memo's state before
// the event, and then sends the event; check() compares afterwards. Where the reference cannot
// tell the outcome, as with undo, it adopts the memo's text.
class Run {
public:
    Run(const Sequence& sequence, Outcome* outcome, bool verbose, bool paintEach)
        : sequence_(sequence)
        , outcome_(outcome)
        , verbose_(verbose)
        , paintEach_(paintEach) {
        window_.resize(600, 500);
        // Owned by the window, which is a member, so it goes when the run does.
        memo_ = new MemoEdit(&window_);
        memo_->resize(300, 200);
        // The start text goes in before the signal and the accessible sink are connected, so
        // neither reports it.
        memo_->replaceText(sequence.start);
        window_.show();
        // The window's first exposure, before any event of the sequence.
        QCoreApplication::processEvents();
        // Matches clipboard_, which starts without a value: a paste before the first copy is
        // expected to change nothing.
        QGuiApplication::clipboard()->clear();
        // An edit that the view gives up on is reported by this signal and not by an exception, so
        // it has to be turned into a failure here.
        QObject::connect(memo_, &velorn::TextView::editFailed, memo_, [this](const QString& why) {
            fail(1, QStringLiteral("an edit failed: %1").arg(why));
        });
        memo_->setAccessibleEventSink([this](QAccessibleEvent* event) { heard(event); });
        // Both copies start from the same text. From here on reference_ follows the predictions
        // and heardText_ follows the accessible events alone.
        reference_ = sequence.start;
        heardText_ = accessibleOf(reference_);
    }

    // Returns whether every step passed every check.
    bool run() {
        // What undo has to come back to, unless a later load that changes the text replaces it.
        first_ = memo_->text();
        for (std::size_t i = 0; i < sequence_.steps.size() && !failed_; ++i) {
            // Stored in shared memory before the step runs, where the parent can read it even if
            // the process dies inside the event.
            outcome_->reached = static_cast<int>(i);
            const Step& step = sequence_.steps[i];
            try {
                perform(step);
                // A paint straight after the event meets the layout as that event left it, before
                // any posted update has been handled.
                if (paintEach_ && !failed_)
                    viewport()->repaint();
            } catch (const std::exception& error) {
                fail(2, QStringLiteral("an exception left the event: %1").arg(error.what()));
            }
            // perform() may have failed already, through the editFailed signal or the context
            // menu, and then the state is not worth comparing.
            if (!failed_)
                check(step);
        }
        if (failed_)
            return false;
        // Beyond the last index: a failure from here on belongs to the history as a whole and to
        // no single step.
        outcome_->reached = static_cast<int>(sequence_.steps.size());
        // Undo to the start gives the first text, and redo to the end the last: the one
        // that the steps undone at the end give again.
        memo_->setReadOnly(false);
        const std::string& first = first_;
        // The sequence may end with some steps undone. Redoing them first makes `last` the text at
        // the far end of the history, the one that redo must reach again below.
        while (memo_->textModel().canRedo() && !failed_)
            memo_->redo();
        const std::string last = memo_->text();
        // The failure flag is part of the condition, so an edit that fails ends the loop instead
        // of being tried again and again.
        while (memo_->textModel().canUndo() && !failed_)
            memo_->undo();
        if (!failed_ && memo_->text() != first)
            fail(3, QStringLiteral("undo to the start gives %1, not %2")
                        .arg(quotedBytes(memo_->text()), quotedBytes(first)));
        while (!failed_ && memo_->textModel().canRedo())
            memo_->redo();
        if (!failed_ && memo_->text() != last)
            fail(3, QStringLiteral("redo to the end gives %1, not %2")
                        .arg(quotedBytes(memo_->text()), quotedBytes(last)));
        return !failed_;
    }

private:
    void fail(int kind, const QString& why) {
        // The first failure is kept, since later ones may only follow from it, and its kind is
        // what shrinking looks for.
        if (failed_)
            return;
        failed_ = true;
        outcome_->kind = kind;
        // Counted from 1, like the steps that print() lists.
        if (verbose_)
            std::fprintf(stderr, "FAILED at step %d: %s\n", outcome_->reached + 1, qPrintable(why));
    }

    QWidget* viewport() const { return memo_->viewport(); }

    // Delivered directly and not posted, so the memo has handled the event by the time this
    // returns.
    void send(QObject* target, QEvent* event) { QApplication::sendEvent(target, event); }

    void key(int key, int modifiers, const QString& text = {}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), text);
        send(memo_, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::KeyboardModifiers(modifiers), text);
        send(memo_, &release);
    }

    void standardKey(QKeySequence::StandardKey which) {
        // The platform may bind several shortcuts to one command; the first is used.
        const QKeyCombination combination = QKeySequence(which)[0];
        key(combination.key(), combination.keyboardModifiers().toInt());
    }

    void mouse(QEvent::Type type, const Step& step, Qt::MouseButton button,
               Qt::MouseButtons buttons, int modifiers = 0) {
        // The step's point is in the viewport's coordinates. The event also wants the global
        // position, which is derived from it.
        const QPointF point(step.x, step.y);
        QMouseEvent event(type, point, viewport()->mapToGlobal(point), button, buttons,
                          Qt::KeyboardModifiers(modifiers));
        send(viewport(), &event);
    }

    QMimeData* mimeOf(const Step& step) {
        // The caller owns the result; those who call it hold it in a unique_ptr that outlives the
        // event.
        auto* data = new QMimeData;
        if (step.b == TextOnly || step.b == BytesAndText)
            data->setText(step.text);
        if (step.b == BytesAndText || step.b == BytesOnly)
            data->setData(BytesFormat, QByteArray::fromStdString(step.bytes));
        // Data of a type that is neither text nor the memo's own bytes, for which insertedFrom()
        // expects nothing to go in.
        if (step.b == Neither)
            data->setData(QStringLiteral("image/png"), QByteArray("\x89PNG"));
        return data;
    }

    static std::optional<std::string> insertedFrom(const Step& step) {
        // Where both forms are present the raw bytes win. They hold exactly what was copied, while
        // the text has to go through the table.
        if (step.b == BytesAndText || step.b == BytesOnly)
            return normalised(step.bytes);
        if (step.b == TextOnly)
            return entered(step.text);
        return std::nullopt;
    }

    // The selection's lower and upper ends, as the anchor may lie on either side of the caret.
    // They are equal when nothing is selected.
    std::int64_t from() const { return std::min(memo_->caret(), memo_->anchor()); }
    std::int64_t to() const { return std::max(memo_->caret(), memo_->anchor()); }

    // The reference's effect of replacing [from, to) with `bytes`.
    void expectReplace(std::int64_t start, std::int64_t end, const std::string& bytes) {
        // Changes the reference alone. The memo is expected to arrive at the same bytes by way of
        // the event.
        reference_.replace(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start),
                           bytes);
        // The caret goes after what went in, with nothing selected.
        expectedCaret_ = expectedAnchor_ = start + static_cast<std::int64_t>(bytes.size());
    }
    // Reads the selection from the memo, so it must be called before the event is sent.
    void expectSelectionReplaced(const std::string& bytes) { expectReplace(from(), to(), bytes); }

    // As Qt's own line edit takes it: only input that arrives (a commit, a pre-edit that
    // changes, a replacement) takes the place of the selection, or of the replacement's
    // range around the caret, within the caret's line.
    void expectInputMethod(const QString& commit, const QString& preedit, int start, int length) {
        // A pre-edit counts only if it differs from the one showing, so this too has to run before
        // the event. With no input the reference stays as it is, and the check then demands an
        // unchanged text.
        const bool input = !commit.isEmpty() || preedit != memo_->preedit() || length > 0;
        if (!input)
            return;
        const std::string bytes = entered(commit);
        // Without a range the selection is what goes. A changed pre-edit with no commit therefore
        // deletes a selection, but expects nothing when there is none.
        if (start == 0 && length <= 0) {
            if (!commit.isEmpty() || memo_->hasSelection())
                expectSelectionReplaced(bytes);
            return;
        }
        const std::string& text = reference_;
        const std::int64_t caret = memo_->caret();
        // The search starts two bytes back, the last place where a pair can begin and still end at
        // the caret. With a caret below 2 no pair fits before it.
        const std::size_t before = caret >= 2
                                       ? text.rfind("\r\n", static_cast<std::size_t>(caret - 2))
                                       : std::string::npos;
        const std::int64_t lineStart =
            before == std::string::npos ? 0 : static_cast<std::int64_t>(before) + 2;
        const std::size_t after = text.find("\r\n", static_cast<std::size_t>(caret));
        const std::int64_t lineEnd = after == std::string::npos
                                         ? static_cast<std::int64_t>(text.size())
                                         : static_cast<std::int64_t>(after);
        // The start is clamped to the caret's line, then the end between that start and the end of
        // the line. In "ab\r\ncd" with the caret at 5, the line is [4, 6); a start of -5 with a
        // length of 3 gives 0, moved to 4, and then 7, moved to 6, so "cd" is replaced. The
        // selection plays no part here.
        const std::int64_t from = std::clamp<std::int64_t>(caret + start, lineStart, lineEnd);
        const std::int64_t to = std::clamp<std::int64_t>(from + length, from, lineEnd);
        expectReplace(from, to, bytes);
    }

    // Predicts and then sends. The order matters within each case: the selection, the pre-edit and
    // the positions are read from the memo while it is still in its state before the event.
    void perform(const Step& step) {
        const std::int64_t caret = memo_->caret();
        // An alias and not a copy: once expectReplace() has run it shows the new bytes, while
        // `size` and `caret` keep the old figures.
        const std::string& text = reference_;
        const auto size = static_cast<std::int64_t>(text.size());
        wordCheck_ = WordCheck::None;
        // Without a value the caret and the anchor are not compared with a prediction, only
        // checked to lie at a valid place.
        expectedCaret_ = expectedAnchor_ = std::nullopt;
        // The reference is left alone, so check() fails if the memo takes the edit all the same.
        if (readOnly_ && editing(step)) {
            // Nothing edits the text; the caret may still move, as the event says.
            sendOnly(step);
            return;
        }
        switch (step.op) {
        case Op::Type:
            // The first character decides for the whole string: if it is printable everything is
            // expected to go in, later line breaks included. An empty string, or one that starts
            // with a tab or a line break, is expected to insert nothing.
            if (!step.text.isEmpty() && step.text.at(0).isPrint())
                expectSelectionReplaced(entered(step.text));
            key(Qt::Key_unknown, step.b, step.text);
            break;
        case Op::Enter:
            expectSelectionReplaced("\r\n");
            key(Qt::Key_Return, 0);
            break;
        case Op::Backspace:
            // The selection goes first. Without one, a line end before the caret goes as a whole:
            // in "a\r\nb" with the caret at 3, the range [1, 3) is removed. At the start of the
            // text nothing is expected.
            if (memo_->hasSelection())
                expectSelectionReplaced({});
            else if (caret > 0)
                expectReplace(
                    caret >= 2 && text.compare(static_cast<std::size_t>(caret - 2), 2, "\r\n") == 0
                        ? caret - 2
                        : caret - 1,
                    caret, {});
            key(Qt::Key_Backspace, 0);
            break;
        case Op::Delete:
            // A CR at the caret is taken to have its LF after it, which holds because each text is
            // normalised on its way into the reference.
            if (memo_->hasSelection())
                expectSelectionReplaced({});
            else if (caret < size)
                expectReplace(caret,
                              text[static_cast<std::size_t>(caret)] == '\r' ? caret + 2 : caret + 1,
                              {});
            key(Qt::Key_Delete, 0);
            break;
        case Op::CtrlBackspace:
        case Op::CtrlDelete:
            // Where a word starts is the view's to say; the reference holds it to removing
            // a stretch that ends (or starts) at the caret.
            if (memo_->hasSelection()) {
                expectSelectionReplaced({});
            } else {
                // The text and the caret are kept as they were. check() works out from the new
                // length which stretch went, and then brings the reference up to date.
                wordCheck_ = step.op == Op::CtrlBackspace ? WordCheck::Before : WordCheck::After;
                wordFrom_ = reference_;
                wordCaret_ = caret;
            }
            key(step.op == Op::CtrlBackspace ? Qt::Key_Backspace : Qt::Key_Delete,
                Qt::ControlModifier);
            break;
        case Op::Motion:
            // Where the caret lands is not predicted; the general checks still demand a valid
            // position and an unchanged text.
            key(step.a, step.b);
            break;
        case Op::SelectAll:
            standardKey(QKeySequence::SelectAll);
            break;
        case Op::Cut:
            if (memo_->hasSelection()) {
                // Copied out before the reference changes, as `text` refers to it. With no
                // selection the clipboard keeps what it had.
                clipboard_ = text.substr(static_cast<std::size_t>(from()),
                                         static_cast<std::size_t>(to() - from()));
                expectSelectionReplaced({});
            }
            if (step.a)
                key(Qt::Key_Delete, Qt::ShiftModifier);
            else
                standardKey(QKeySequence::Cut);
            break;
        case Op::Copy:
            if (memo_->hasSelection())
                clipboard_ = text.substr(static_cast<std::size_t>(from()),
                                         static_cast<std::size_t>(to() - from()));
            if (step.a)
                key(Qt::Key_Insert, Qt::ControlModifier);
            else
                standardKey(QKeySequence::Copy);
            break;
        case Op::Paste:
            // No value means that nothing has been put on the clipboard yet. An empty string is a
            // value, and is expected to remove the selection.
            if (clipboard_)
                expectSelectionReplaced(*clipboard_);
            if (step.a)
                key(Qt::Key_Insert, Qt::ShiftModifier);
            else
                standardKey(QKeySequence::Paste);
            break;
        case Op::Undo:
        case Op::Redo:
            // The steps of undo are the model's to join: the reference takes the outcome.
            standardKey(step.op == Op::Undo ? QKeySequence::Undo : QKeySequence::Redo);
            // This makes the text comparison pass by itself. The history is held to account at the
            // end of run(), and the other checks apply to this step as usual.
            reference_ = memo_->text();
            break;
        case Op::ClipboardFromElsewhere: {
            auto* data = new QMimeData;
            data->setText(step.text);
            // The clipboard takes ownership of the data.
            QGuiApplication::clipboard()->setMimeData(data);
            // Kept in the form in which a paste should insert it, with foreign characters replaced
            // and line ends paired.
            clipboard_ = entered(step.text);
            break;
        }
        case Op::Press: {
            const auto button = static_cast<Qt::MouseButton>(step.a);
            // A Qt press event counts its own button among those that are down, so the state is
            // updated before it is sent.
            buttons_ |= button;
            mouse(QEvent::MouseButtonPress, step, button, buttons_, step.b);
            break;
        }
        case Op::MouseMove:
            // A claimed left button goes into this event only and is not remembered in buttons_.
            mouse(QEvent::MouseMove, step, Qt::NoButton,
                  step.a ? (buttons_ | Qt::LeftButton) : buttons_);
            break;
        case Op::Release:
            // A release no longer counts its button as down, so it is cleared first.
            buttons_ &= ~Qt::LeftButton;
            mouse(QEvent::MouseButtonRelease, step, Qt::LeftButton, buttons_);
            break;
        case Op::DoubleClick:
            // The order in which Qt delivers a double click: press, release, then the double click
            // in place of a second press. The closing release is left to a later step.
            mouse(QEvent::MouseButtonPress, step, Qt::LeftButton, buttons_ | Qt::LeftButton);
            mouse(QEvent::MouseButtonRelease, step, Qt::LeftButton, buttons_ & ~Qt::LeftButton);
            buttons_ |= Qt::LeftButton;
            mouse(QEvent::MouseButtonDblClick, step, Qt::LeftButton, buttons_);
            break;
        case Op::Wheel: {
            const QPointF point(step.x, step.y);
            // Only the vertical angle is given; the pixel delta is null, as with an ordinary wheel
            // mouse.
            QWheelEvent event(point, viewport()->mapToGlobal(point), QPoint(), QPoint(0, step.a),
                              buttons_, Qt::KeyboardModifiers(step.b), Qt::NoScrollPhase, false);
            send(viewport(), &event);
            break;
        }
        case Op::Preedit: {
            // Before the event, because the prediction compares the new pre-edit with the one that
            // the memo still shows.
            expectInputMethod({}, step.text, 0, 0);
            QList<QInputMethodEvent::Attribute> attributes;
            if (step.a >= 0)
                attributes.append({QInputMethodEvent::Cursor, step.a, 1});
            QInputMethodEvent event(step.text, attributes);
            send(memo_, &event);
            break;
        }
        case Op::Commit: {
            // A commit carries no pre-edit of its own, so it also ends the one that is showing.
            expectInputMethod(step.text, {}, step.a, step.b);
            QInputMethodEvent event;
            event.setCommitString(step.text, step.a, step.b);
            send(memo_, &event);
            break;
        }
        case Op::EmptyInputMethod: {
            // Not always without effect: if a pre-edit is showing, this event ends it, which
            // counts as input and takes the selection away.
            expectInputMethod({}, {}, 0, 0);
            QInputMethodEvent event;
            send(memo_, &event);
            break;
        }
        case Op::DragEnter:
        case Op::DragMove: {
            // Must live until the event has been handled, as the event holds only a pointer to it.
            std::unique_ptr<QMimeData> data(mimeOf(step));
            const QPoint point(step.x, step.y);
            if (step.op == Op::DragEnter) {
                QDragEnterEvent event(point, Qt::DropAction(step.a), data.get(), buttons_, {});
                send(viewport(), &event);
                // A refused enter or move takes nothing from a drag already taken.
                dragging_ = dragging_ || event.isAccepted();
            } else {
                QDragMoveEvent event(point, Qt::DropAction(step.a), data.get(), buttons_, {});
                send(viewport(), &event);
            }
            break;
        }
        case Op::DragLeave: {
            QDragLeaveEvent event;
            send(viewport(), &event);
            dragging_ = false;
            break;
        }
        case Op::Drop: {
            std::unique_ptr<QMimeData> data(mimeOf(step));
            const QPoint point(step.x, step.y);
            // From elsewhere: what it carries goes in where it drops, and nothing goes.
            // Qt gives a drop only to the widget that took the drag.
            const auto bytes = dragging_ ? insertedFrom(step) : std::nullopt;
            if (bytes) {
                // Asked of the view before the event, while it still lays out the text that is
                // dropped on.
                const std::int64_t at = memo_->positionAt(point);
                expectReplace(at, at, *bytes);
            }
            if (bytes) {
                // What was dropped stays selected.
                expectedAnchor_ = memo_->positionAt(point);
                expectedCaret_ = *expectedAnchor_ + static_cast<std::int64_t>(bytes->size());
            }
            QDropEvent event(point, Qt::DropAction(step.a), data.get(), buttons_, {});
            send(viewport(), &event);
            dragging_ = false;
            break;
        }
        case Op::Resize:
            memo_->resize(step.a, step.b);
            break;
        case Op::Font: {
            static const char* const families[] = {"DejaVu Sans", "DejaVu Sans Mono",
                                                   "DejaVu Serif", "Liberation Sans"};
            // For the style 13, which is 1 + 4 + 8, the family is number 1 and the font is bold
            // and italic.
            QFont font(QString::fromLatin1(families[step.b % 4]));
            font.setPixelSize(step.a);
            font.setBold(step.b & 4);
            font.setItalic(step.b & 8);
            font.setUnderline(step.b & 16);
            font.setStrikeOut(step.b & 32);
            memo_->setFont(font);
            break;
        }
        case Op::Paint:
        case Op::ReadOnly:
            sendOnly(step);
            break;
        case Op::AccessibleReplace: {
            // The reference needs the ends in order and in bytes, clamped to the text. The memo is
            // sent the raw numbers below and has to do the same for itself.
            const std::int64_t start = positionOfCharacter(std::min(step.a, step.b));
            const std::int64_t end = positionOfCharacter(std::max(step.a, step.b));
            expectReplace(start, end, entered(step.text));
            QAccessible::queryAccessibleInterface(memo_)->editableTextInterface()->replaceText(
                step.a, step.b, step.text);
            break;
        }
        case Op::EditFromElsewhere: {
            // A place in the text, never inside a line end; what goes is within the text.
            std::int64_t start = step.a % (size + 1);
            // An LF at this offset means a place inside a line end, so the start moves back before
            // the CR and the end, below, moves on past the LF. In "a\r\nb" the place 2 with one
            // byte to go becomes [1, 3), the whole pair.
            if (start > 0 && start < size && text[static_cast<std::size_t>(start)] == '\n')
                --start;
            std::int64_t end = std::min(size, start + step.b);
            if (end > 0 && end < size && text[static_cast<std::size_t>(end)] == '\n')
                ++end;
            const std::string bytes = entered(step.text);
            // The caret and the anchor keep their places in the text.
            const auto kept = [&](std::int64_t at) {
                // A caret exactly at the start stays there, so bytes inserted at the caret go in
                // after it. One inside the removed stretch falls back to its start, and one behind
                // it moves by the difference in length.
                if (at <= start)
                    return at;
                if (at >= end)
                    return at - (end - start) + static_cast<std::int64_t>(bytes.size());
                return start;
            };
            const std::int64_t anchor = kept(memo_->anchor());
            const std::int64_t caretKept = kept(caret);
            reference_.replace(static_cast<std::size_t>(start),
                               static_cast<std::size_t>(end - start), bytes);
            expectedCaret_ = caretKept;
            expectedAnchor_ = anchor;
            // Goes to the model directly, past the view, as an edit made by another user of the
            // same model would.
            memo_->memoText().model().replace(start, end - start, bytes);
            break;
        }
        case Op::Load: {
            const std::string bytes = normalised(step.bytes);
            // Loading the text already held is expected to change nothing, so the caret gets no
            // prediction and first_ stays.
            if (bytes != reference_) {
                // A new text starts the history afresh, with the caret at its start.
                reference_ = bytes;
                // The history begins anew here, so undo at the end of the run can come back no
                // further than this text.
                first_ = bytes;
                expectedCaret_ = expectedAnchor_ = 0;
            }
            memo_->replaceText(step.bytes);
            break;
        }
        case Op::Rewrite: {
            const char from = static_cast<char>(step.a);
            // Works byte by byte, without regard to neighbours, so it gives the same result for
            // the whole text as for its spans one after another.
            const auto replaced = [&](std::string_view bytes) {
                std::string out;
                for (const char byte : bytes)
                    out += byte == from ? step.bytes : std::string(1, byte);
                return out;
            };
            // Normalised once over the whole result, as replacing one half of a line end leaves
            // the other alone: with '\r' replaced by "x", "a\r\n" becomes "ax\n" and then
            // "ax\r\n".
            const std::string bytes = normalised(replaced(reference_));
            if (bytes != reference_) {
                // A whole-text change puts the caret at the start; the history goes on.
                reference_ = bytes;
                expectedCaret_ = expectedAnchor_ = 0;
            }
            // The old text is read span by span while the new one is written to the sink, and the
            // bytes go in without normalising, which is left to the model.
            memo_->memoText().model().rewrite([&](velorn::ByteSink& sink) {
                memo_->memoText().model().forEachSpan(
                    0, memo_->textModel().size(),
                    [&](std::string_view span, std::int64_t) { sink.write(replaced(span)); });
                return true;
            });
            break;
        }
        case Op::ContextMenu:
            // Predicts for the chosen item. An item that has nothing to work on, such as Cut
            // without a selection, gets no prediction and is expected to have no effect.
            switch (step.a) {
            case MenuCut:
            case MenuCopy:
                if (memo_->hasSelection()) {
                    clipboard_ = text.substr(static_cast<std::size_t>(from()),
                                             static_cast<std::size_t>(to() - from()));
                    if (step.a == MenuCut)
                        expectSelectionReplaced({});
                }
                break;
            case MenuPaste:
                if (clipboard_)
                    expectSelectionReplaced(*clipboard_);
                break;
            case MenuDelete:
                if (memo_->hasSelection())
                    expectSelectionReplaced({});
                break;
            case MenuSelectAll:
                // With an empty text there is nothing to select, and no caret is predicted.
                if (size > 0) {
                    expectedAnchor_ = 0;
                    expectedCaret_ = size;
                }
                break;
            default:
                break;
            }
            sendOnly(step);
            // Undo and redo are adopted after the event, as for their keys.
            if (step.a == MenuUndo || step.a == MenuRedo)
                reference_ = memo_->text();
            break;
        case Op::Focus:
            sendOnly(step);
            break;
        }
    }

    // The operations that a read-only memo must refuse. An edit from elsewhere, a load and a
    // rewrite are not among them: they do not come from the user, they change the text in either
    // state, and perform() predicts them as usual.
    static bool editing(Op op) {
        switch (op) {
        case Op::Type:
        case Op::Enter:
        case Op::Backspace:
        case Op::Delete:
        case Op::CtrlBackspace:
        case Op::CtrlDelete:
        case Op::Cut:
        case Op::Paste:
        case Op::Undo:
        case Op::Redo:
        case Op::Preedit:
        case Op::Commit:
        case Op::EmptyInputMethod:
        case Op::Drop:
        case Op::AccessibleReplace:
            return true;
        default:
            return false;
        }
    }

    bool editing(const Step& step) const {
        // Copy and Select All leave the text alone, so in a read-only memo they still go through
        // their usual predictions.
        if (step.op == Op::ContextMenu)
            return step.a != MenuCopy && step.a != MenuSelectAll;
        return editing(step.op);
    }

    // The byte offset of an accessible character, clamped to the text.
    std::int64_t positionOfCharacter(int character) const {
        // Walks from the start, with a line end counting as one character. In "a\r\nb" the
        // character 2 lies at the byte 3. A negative number gives 0, and one past the end gives
        // the size.
        std::int64_t position = 0;
        const auto size = static_cast<std::int64_t>(reference_.size());
        for (int each = 0; each < character && position < size; ++each)
            position +=
                reference_.compare(static_cast<std::size_t>(position), 2, "\r\n") == 0 ? 2 : 1;
        return position;
    }

    // The events whose effect on the text the reference does not predict.
    void sendOnly(const Step& step) {
        // Serves two callers: steps that perform() has no forecast for, and edits sent to a
        // read-only memo. That is why many of its cases repeat those of perform() without the
        // predictions.
        switch (step.op) {
        case Op::Paint:
            if (step.a)
                QCoreApplication::sendPostedEvents();
            else
                viewport()->repaint();
            break;
        case Op::ReadOnly:
            memo_->setReadOnly(step.a);
            readOnly_ = step.a;
            break;
        case Op::Type:
        case Op::Backspace:
        case Op::Delete:
            key(step.op == Op::Type ? Qt::Key_unknown
                                    : (step.op == Op::Delete ? Qt::Key_Delete : Qt::Key_Backspace),
                step.op == Op::Type ? step.b : 0, step.text);
            break;
        case Op::Enter:
            key(Qt::Key_Return, 0);
            break;
        case Op::CtrlBackspace:
        case Op::CtrlDelete:
            key(step.op == Op::CtrlBackspace ? Qt::Key_Backspace : Qt::Key_Delete,
                Qt::ControlModifier);
            break;
        case Op::Cut:
            standardKey(QKeySequence::Cut);
            break;
        case Op::Paste:
            standardKey(QKeySequence::Paste);
            break;
        case Op::Undo:
            standardKey(QKeySequence::Undo);
            break;
        case Op::Redo:
            standardKey(QKeySequence::Redo);
            break;
        case Op::Preedit:
        case Op::Commit:
        case Op::EmptyInputMethod: {
            QInputMethodEvent event(step.op == Op::Preedit ? step.text : QString(), {});
            // A commit that a read-only memo has to refuse still carries its replacement range, so
            // the refusal is tested with a range as well.
            if (step.op == Op::Commit)
                event.setCommitString(step.text, step.a, step.b);
            send(memo_, &event);
            break;
        }
        case Op::Drop: {
            std::unique_ptr<QMimeData> data(mimeOf(step));
            QDropEvent event(QPointF(step.x, step.y), Qt::DropAction(step.a), data.get(), buttons_,
                             {});
            send(viewport(), &event);
            dragging_ = false;
            break;
        }
        case Op::AccessibleReplace:
            QAccessible::queryAccessibleInterface(memo_)->editableTextInterface()->replaceText(
                step.a, step.b, step.text);
            break;
        case Op::ContextMenu: {
            // As a click on the item would: a disabled one does nothing.
            std::unique_ptr<QMenu> menu(memo_->createStandardContextMenu());
            QList<QAction*> actions;
            for (QAction* action : menu->actions())
                if (!action->isSeparator())
                    actions.append(action);
            // The indexes below rely on this count. Another number of items is reported as a
            // failure before one is looked up.
            if (actions.size() != MenuActions)
                return fail(11,
                            QStringLiteral("the context menu has %1 items").arg(actions.size()));
            if (actions[step.a]->isEnabled())
                actions[step.a]->trigger();
            break;
        }
        case Op::Focus: {
            // Handed straight to the memo, so its focus handling runs without a change in the
            // application's own focus.
            QFocusEvent event(step.a ? QEvent::FocusIn : QEvent::FocusOut, Qt::OtherFocusReason);
            send(memo_, &event);
            break;
        }
        default:
            break;
        }
    }

    // Compares the memo with the reference, from the text outwards: bytes, caret, lines,
    // accessibility, input method. It stops at the first difference, so the later checks can rely
    // on the text being right.
    void check(const Step& step) {
        const std::string& bytes = memo_->text();
        const auto size = static_cast<std::int64_t>(bytes.size());
        if (wordCheck_ != WordCheck::None) {
            const std::int64_t removed = static_cast<std::int64_t>(wordFrom_.size()) - size;
            // Going back, the removed stretch ended at the old caret; going forward it began
            // there. For "foo bar" with the caret at 7 that becomes "foo ", 3 bytes went, so the
            // stretch started at 4 and the caret must now be there.
            const std::int64_t start =
                wordCheck_ == WordCheck::Before ? wordCaret_ - removed : wordCaret_;
            std::string expected = wordFrom_;
            if (removed >= 0 && start >= 0)
                expected.erase(static_cast<std::size_t>(start), static_cast<std::size_t>(removed));
            // Cutting that stretch from the old text must give the new one exactly, so a change
            // anywhere else shows. Removing nothing is accepted.
            if (removed < 0 || start < 0 || expected != bytes || memo_->caret() != start)
                return fail(4, QStringLiteral("%1 made %2 of %3, caret %4")
                                   .arg(described(step), quotedBytes(bytes), quotedBytes(wordFrom_))
                                   .arg(memo_->caret()));
            // The removal has proved consistent, so the reference can take the result. The
            // comparison that follows then passes.
            reference_ = bytes;
        }
        if (bytes != reference_)
            return fail(4, QStringLiteral("the text is %1, the reference %2")
                               .arg(quotedBytes(bytes), quotedBytes(reference_)));
        // Both expectations are set and cleared together, so testing one of them is enough.
        if (expectedCaret_ &&
            (memo_->caret() != *expectedCaret_ || memo_->anchor() != *expectedAnchor_))
            return fail(10, QStringLiteral(
                                "the anchor and the caret are %1 and %2, the reference's %3 and %4")
                                .arg(memo_->anchor())
                                .arg(memo_->caret())
                                .arg(*expectedAnchor_)
                                .arg(*expectedCaret_));
        const velorn::TextModel& model = memo_->textModel();
        // A place from 0 to the size, both included, that does not fall between the CR and the LF
        // of a line end.
        const auto inside = [&](std::int64_t at) {
            return at >= 0 && at <= size &&
                   !(at > 0 && at < size && bytes[static_cast<std::size_t>(at - 1)] == '\r' &&
                     bytes[static_cast<std::size_t>(at)] == '\n');
        };
        if (!inside(memo_->caret()) || !inside(memo_->anchor()))
            return fail(5, QStringLiteral("caret %1 or anchor %2 outside the text of %3 bytes, or "
                                          "inside a line end")
                               .arg(memo_->caret())
                               .arg(memo_->anchor())
                               .arg(size));
        // There is one line more than there are line ends, so an empty text has one.
        std::int64_t lines = 1;
        for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
            if (bytes[i] == '\r' && bytes[i + 1] == '\n')
                ++lines;
        if (model.lineCount() != lines)
            return fail(
                6, QStringLiteral("%1 lines, the bytes hold %2").arg(model.lineCount()).arg(lines));

        const QString shown = accessibleOf(bytes);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(memo_);
        QAccessibleTextInterface* text = accessible ? accessible->textInterface() : nullptr;
        if (!text)
            return fail(7, QStringLiteral("no accessible text"));
        const std::int64_t count = shown.size();
        // The same text is asked for in three ways, as a count, as a range and as the widget's
        // value, and all must agree with the bytes.
        if (text->characterCount() != count || text->text(0, static_cast<int>(count)) != shown ||
            accessible->text(QAccessible::Value) != shown)
            return fail(7, QStringLiteral("the accessible text is %1, the text maps to %2")
                               .arg(quoted(text->text(0, text->characterCount())), quoted(shown)));
        if (text->cursorPosition() != charactersBefore(bytes, memo_->caret()))
            return fail(7, QStringLiteral("the accessible caret is %1, the caret's character %2")
                               .arg(text->cursorPosition())
                               .arg(charactersBefore(bytes, memo_->caret())));
        // Every piece that the text interface gives is the piece of the text it says.
        const int cursor = text->cursorPosition();
        // The edges and the surroundings of the cursor. In an empty text, or at its start, some of
        // these offsets are -1, and even then the interface has to give a valid range.
        for (const int offset : {0, cursor - 1, cursor, cursor + 1, static_cast<int>(count) - 1,
                                 static_cast<int>(count)}) {
            for (const QAccessible::TextBoundaryType boundary :
                 {QAccessible::CharBoundary, QAccessible::WordBoundary, QAccessible::LineBoundary,
                  QAccessible::NoBoundary}) {
                int pieceStart = -1;
                int pieceEnd = -1;
                const QString at = text->textAtOffset(offset, boundary, &pieceStart, &pieceEnd);
                QString before;
                QString after;
                int beforeStart = -1;
                int beforeEnd = -1;
                int afterStart = -1;
                int afterEnd = -1;
                before = text->textBeforeOffset(offset, boundary, &beforeStart, &beforeEnd);
                after = text->textAfterOffset(offset, boundary, &afterStart, &afterEnd);
                // The interface may choose where a piece begins and ends, but what it returns has
                // to be the very characters in the range it names. An empty piece needs a valid
                // range as well.
                const auto piece = [&](const QString& got, int from, int to) {
                    return from >= 0 && from <= to && to <= count &&
                           got == shown.mid(from, to - from);
                };
                if (!piece(at, pieceStart, pieceEnd) || !piece(before, beforeStart, beforeEnd) ||
                    !piece(after, afterStart, afterEnd))
                    return fail(
                        7, QStringLiteral("the accessible pieces at %1 by boundary %2: "
                                          "%3 [%4, %5), before %6 [%7, %8), after %9 [%10, %11)")
                               .arg(offset)
                               .arg(int(boundary))
                               .arg(quoted(at))
                               .arg(pieceStart)
                               .arg(pieceEnd)
                               .arg(quoted(before))
                               .arg(beforeStart)
                               .arg(beforeEnd)
                               .arg(quoted(after))
                               .arg(afterStart)
                               .arg(afterEnd));
            }
        }
        // Proves that the events alone are enough to follow the text: one that is left out,
        // doubled or wrongly placed shows up here.
        if (heardText_ != shown)
            return fail(8, QStringLiteral("the accessible events make %1 of the text, not %2")
                               .arg(quoted(heardText_), quoted(shown)));
        // What an input method may ask at any moment.
        static const Qt::InputMethodQuery queries[] = {Qt::ImCursorRectangle,
                                                       Qt::ImAnchorRectangle,
                                                       Qt::ImSurroundingText,
                                                       Qt::ImCursorPosition,
                                                       Qt::ImAnchorPosition,
                                                       Qt::ImAbsolutePosition,
                                                       Qt::ImCurrentSelection,
                                                       Qt::ImFont,
                                                       Qt::ImHints};
        // The answers themselves are not compared. What counts is that they can be asked for in
        // this state without throwing or crashing.
        try {
            for (const Qt::InputMethodQuery query : queries)
                static_cast<void>(memo_->inputMethodQuery(query));
            if (count > 0)
                static_cast<void>(text->characterRect(static_cast<int>(count - 1)));
        } catch (const std::exception& error) {
            return fail(9, QStringLiteral("a query threw: %1").arg(error.what()));
        }
    }

    // The accessible events, applied to a text of their own.
    void heard(QAccessibleEvent* event) {
        // Positions in these events count accessible characters and not bytes, so they fit
        // heardText_ without conversion.
        switch (event->type()) {
        case QAccessible::TextInserted: {
            auto* inserted = static_cast<QAccessibleTextInsertEvent*>(event);
            heardText_.insert(inserted->changePosition(), inserted->textInserted());
            break;
        }
        case QAccessible::TextRemoved: {
            auto* removed = static_cast<QAccessibleTextRemoveEvent*>(event);
            heardText_.remove(removed->changePosition(), removed->textRemoved().size());
            break;
        }
        case QAccessible::TextUpdated: {
            auto* updated = static_cast<QAccessibleTextUpdateEvent*>(event);
            // Reading back works only if the memo already holds the new text when it sends the
            // event.
            if (updated->textRemoved().isEmpty() && updated->textInserted().isEmpty()) {
                // A change too large to carry: read back.
                heardText_ = accessibleOf(memo_->text());
                break;
            }
            // The removal comes first, as both parts of an update share one position.
            heardText_.remove(updated->changePosition(), updated->textRemoved().size());
            heardText_.insert(updated->changePosition(), updated->textInserted());
            break;
        }
        default:
            break;
        }
    }

    // On which side of the old caret check() looks for the stretch that a word deletion removed.
    enum class WordCheck { None, Before, After };

    // A reference, so the sequence must outlive the run.
    const Sequence& sequence_;
    // Points into memory shared with the parent process, which reads it when this one has ended.
    Outcome* outcome_;
    bool verbose_;
    bool paintEach_;
    QWidget window_;
    MemoEdit* memo_ = nullptr;
    // The text as it should be, in the form the model holds it, with line ends in pairs.
    std::string reference_;
    // What a paste should insert. It has no value until a selection is copied or cut, or text
    // arrives from elsewhere.
    std::optional<std::string> clipboard_;
    // The buttons that the events sent so far have left down, to be reported by the next one.
    Qt::MouseButtons buttons_;
    QString heardText_;
    WordCheck wordCheck_ = WordCheck::None;
    std::string wordFrom_;
    std::int64_t wordCaret_ = 0;
    // Set together with the anchor for a step whose outcome is known, and empty otherwise.
    std::optional<std::int64_t> expectedCaret_;
    std::optional<std::int64_t> expectedAnchor_;
    bool readOnly_ = false;
    // The text that undo to the start gives: the start's, or the last load's that changed it.
    std::string first_;
    bool failed_ = false;
    // The view took a drag that has neither left nor dropped.
    bool dragging_ = false;
};

// Runs the sequence in a child; returns the outcome (kind 0: passed; a signal: 100 + it).
Outcome runApart(const Sequence& sequence, bool verbose, bool paintEach) {
    // Memory shared across the fork: what the child writes stays readable here after it has
    // crashed, when an exit code could no longer tell the step.
    auto* shared = static_cast<Outcome*>(
        mmap(nullptr, sizeof(Outcome), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    if (shared == MAP_FAILED) {
        std::perror("mmap");
        std::exit(2);
    }
    *shared = Outcome{};
    // Output still buffered would otherwise be copied into the child and written out twice.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        std::perror("fork");
        std::exit(2);
    }
    if (child == 0) {
        if (!verbose) {
            // A shrinking try is judged by its outcome alone.
            const int null = ::open("/dev/null", O_WRONLY);
            dup2(null, STDERR_FILENO);
        }
        bool passed = false;
        {
            // The run ends with this block, so a crash while the window and the memo are destroyed
            // also counts as a failure of the sequence.
            Run run(sequence, shared, verbose, paintEach);
            passed = run.run();
        }
        std::fflush(nullptr);
        // Leaves without the exit handlers and static destructors that the child inherited from
        // its parent.
        _exit(passed ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // Copied out before the mapping goes.
    Outcome outcome = *shared;
    munmap(shared, sizeof(Outcome));
    // A signal replaces whatever kind was stored, so an abort (signal 6) gives 106. A check that
    // failed also exits with 1, but has stored its kind and keeps it.
    if (WIFSIGNALED(status))
        outcome.kind = 100 + WTERMSIG(status);
    else if (WEXITSTATUS(status) != 0 && outcome.kind == 0)
        // A sanitizer's report, or an exit from elsewhere.
        outcome.kind = 100 + WEXITSTATUS(status);
    return outcome;
}

// The shortest sequence found that fails as the given one does: the steps after the
// failure cut off, then ever smaller runs of steps left out while it still fails so.
Sequence shrunk(Sequence sequence, Outcome failure, bool paintEach) {
    // Nothing after the failing step can matter to it.
    sequence.steps.resize(static_cast<std::size_t>(failure.reached) + 1);
    // Begins with half of the steps, so that large stretches without influence go in few tries.
    std::size_t chunk = std::max<std::size_t>(1, sequence.steps.size() / 2);
    while (true) {
        bool removed = false;
        // The index moves on only when a removal did not help. After one that did, the next steps
        // have moved up to the same index.
        for (std::size_t at = 0; at < sequence.steps.size();) {
            Sequence trial = sequence;
            const auto first = trial.steps.begin() + static_cast<std::ptrdiff_t>(at);
            trial.steps.erase(first, first + static_cast<std::ptrdiff_t>(
                                                 std::min(chunk, trial.steps.size() - at)));
            const Outcome outcome = runApart(trial, false, paintEach);
            // The same kind is required and not just any failure, or shrinking could wander off to
            // a different defect. The message may still differ.
            if (outcome.kind == failure.kind) {
                // With steps missing, the failure may come earlier than before, and what follows
                // it is dropped as well.
                trial.steps.resize(
                    std::min(trial.steps.size(), static_cast<std::size_t>(outcome.reached) + 1));
                sequence = std::move(trial);
                removed = true;
            } else {
                at += chunk;
            }
        }
        // A full pass of single steps has removed nothing, so no step can be left out on its own.
        // The start text is not shortened.
        if (chunk == 1 && !removed)
            break;
        // The size is halved only after a pass that removed nothing. From 40 steps that all matter
        // it goes through 20, 10, 5, 2 and 1.
        if (!removed)
            chunk = std::max<std::size_t>(1, chunk / 2);
    }
    return sequence;
}

void print(const Sequence& sequence) {
    std::fprintf(stderr, "start text %s\n", qPrintable(quotedBytes(sequence.start)));
    for (std::size_t i = 0; i < sequence.steps.size(); ++i)
        std::fprintf(stderr, "%3zu. %s\n", i + 1, qPrintable(described(sequence.steps[i])));
}

} // namespace

int main(int argc, char** argv) {
    // Has to be set before the QApplication is made, which reads it to choose its platform.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::uint64_t seed = 1;
    // Negative means not given, for the count and for the time alike. If both are given, whichever
    // is reached first ends the work.
    long long sequences = -1;
    double seconds = -1;
    int events = 2000;
    int jobs = 1;
    bool paintEach = false;
    // Options and values go in pairs, hence the step of two.
    for (int i = 1; i < argc; i += 2) {
        // An option without its value is no option.
        const std::string option = i + 1 < argc ? argv[i] : "";
        if (option == "--seed")
            seed = std::strtoull(argv[i + 1], nullptr, 10);
        else if (option == "--sequences")
            sequences = std::atoll(argv[i + 1]);
        else if (option == "--seconds")
            seconds = std::atof(argv[i + 1]);
        else if (option == "--events")
            events = std::atoi(argv[i + 1]);
        else if (option == "--jobs")
            jobs = std::max(1, std::atoi(argv[i + 1]));
        else if (option == "--paint-each")
            paintEach = std::atoi(argv[i + 1]) != 0;
        else {
            std::fprintf(stderr,
                         "usage: %s [--seed N] [--sequences N | --seconds S] [--events N] "
                         "[--jobs N] [--paint-each 0|1]\n",
                         argv[0]);
            return 2;
        }
    }
    // With no limit at all, a single sequence is run, enough to repeat one seed.
    if (sequences < 0 && seconds < 0)
        sequences = 1;
    // Qt is shown the program's name only, not the options parsed above. The variable has to live
    // as long as the application, which keeps a reference to it.
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    // What each worker ran, for the total.
    struct Tally {
        long long sequences = 0;
        long long events = 0;
    };
    // One slot for each worker in memory shared with the forked processes. A worker writes to its
    // own slot alone, so no locking is needed.
    auto* tallies =
        static_cast<Tally*>(mmap(nullptr, sizeof(Tally) * static_cast<std::size_t>(jobs),
                                 PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    if (tallies == MAP_FAILED) {
        std::perror("mmap");
        return 2;
    }
    const auto work = [&](int worker) {
        const auto began = std::chrono::steady_clock::now();
        Tally& tally = tallies[worker];
        tally = Tally{};
        // Splits the count so that the shares add up exactly: for 10 sequences and 4 jobs, the
        // workers 0 to 3 get 3, 3, 2 and 2. A worker may get none at all.
        const long long mine = sequences < 0 ? -1 : (sequences - worker + jobs - 1) / jobs;
        // Steps by the number of jobs from a start of its own, so no seed is run by two workers.
        for (std::uint64_t each = seed + static_cast<std::uint64_t>(worker);;
             each += static_cast<std::uint64_t>(jobs)) {
            if (mine >= 0 && tally.sequences >= mine)
                break;
            // Looked at between sequences only; one that has begun runs to its end, and so does
            // any shrinking.
            if (seconds >= 0 &&
                std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count() >=
                    seconds)
                break;
            // A new generator for each seed, so that a sequence does not depend on those before
            // it.
            const Sequence sequence = Generator(each).sequence(events);
            const Outcome outcome = runApart(sequence, false, paintEach);
            if (outcome.kind != 0) {
                std::fprintf(stderr, "seed %llu fails (kind %d) at step %d of %d; shrinking...\n",
                             static_cast<unsigned long long>(each), outcome.kind,
                             outcome.reached + 1, events);
                const Sequence shortest = shrunk(sequence, outcome, paintEach);
                std::fprintf(stderr, "the shortest sequence that still fails, %zu steps:\n",
                             shortest.steps.size());
                print(shortest);
                // The tries were silent. This last run lets the failed check, or a sanitizer, say
                // what went wrong.
                runApart(shortest, true, paintEach);
                // A worker stops at its first failure, while the other workers go on until their
                // own end.
                return false;
            }
            // Only sequences that passed are counted, so the total leaves out a failing one and
            // its shrinking tries.
            ++tally.sequences;
            tally.events += static_cast<long long>(sequence.steps.size());
        }
        return true;
    };
    bool passed = true;
    if (jobs == 1) {
        // A single worker needs no process of its own; its sequences run in children all the same.
        passed = work(0);
    } else {
        std::vector<pid_t> workers;
        // Before the fork, so that no worker carries a copy of output still to be written.
        std::fflush(nullptr);
        for (int worker = 0; worker < jobs; ++worker) {
            const pid_t child = fork();
            if (child < 0) {
                std::perror("fork");
                return 2;
            }
            if (child == 0) {
                const bool mine = work(worker);
                std::fflush(nullptr);
                _exit(mine ? 0 : 1);
            }
            workers.push_back(child);
        }
        // All the workers are waited for, even after one has failed, so that the tallies are final
        // when they are added up.
        for (const pid_t worker : workers) {
            int status = 0;
            waitpid(worker, &status, 0);
            // A worker that was itself killed by a signal counts as a failure, like one that
            // reported it.
            passed = passed && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
    }
    Tally total;
    for (int worker = 0; worker < jobs; ++worker) {
        total.sequences += tallies[worker].sequences;
        total.events += tallies[worker].events;
    }
    // The summary goes to standard output, while failures and their steps go to the error stream.
    std::printf("monkey_text_view: %lld sequences from seed %llu, %lld events, %s\n",
                total.sequences, static_cast<unsigned long long>(seed), total.events,
                passed ? "no failure" : "FAILED");
    return passed ? 0 : 1;
}
