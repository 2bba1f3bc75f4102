// The steps of undo on their own: which operations merge into one step, what undo and
// redo hand back, and how a new operation after an undo drops the steps undone.
#include "document/undo_history.h"

#include <QTest>

#include <string>
#include <vector>

using namespace velorn;

namespace {

using Operation = UndoHistory::Operation;

// "KIND AT REMOVED INSERTED" with KIND t (typing), d (deleting) or o (other), "_" for no
// bytes; or "c" (close the step), "j" (join the next), "u" (undo), "y" (redo).
void apply(UndoHistory& history, const QString& line) {
    // An operation line must have four fields, as parts[1] to parts[3] are read unchecked; the
    // one-letter lines return before that. "t 1 q b" becomes position 1, removed "q", inserted
    // "b", kind Typing.
    const QStringList parts = line.split(u' ');
    const QChar code = parts[0][0];
    if (code == u'c')
        return history.closeStep();
    if (code == u'j')
        return history.joinNext();
    if (code == u'u') {
        // The step handed back is ignored here, because stepsMerge counts the operations only
        // after the whole list has run.
        history.undo();
        return;
    }
    if (code == u'y') {
        history.redo();
        return;
    }
    const auto bytes = [](const QString& field) {
        return field == u"_" ? std::string() : field.toStdString();
    };
    const EditKind kind = code == u't'   ? EditKind::Typing
                          : code == u'd' ? EditKind::Deleting
                                         : EditKind::Other;
    history.record({parts[1].toLongLong(), bytes(parts[2]), bytes(parts[3])}, kind);
}

} // namespace

class TstUndoHistory : public QObject {
    Q_OBJECT

private slots:
    void stepsMerge_data();
    void stepsMerge();
    void undoAndRedoHandBackTheOperations();
    void recordAfterUndoDropsTheStepsUndone();
    void wholeTextStepStandsAlone();
};

void TstUndoHistory::stepsMerge_data() {
    QTest::addColumn<QStringList>("operations");
    // The number of operations in each step, oldest first, as undo finds them.
    QTest::addColumn<QList<int>>("sizes");
    // Each insertion starts where the one before ended: 0 + 1 byte gives 1, and 1 + 1 gives 2, so
    // all three share a step.
    QTest::newRow("typing on where it ended")
        << QStringList{"t 0 _ a", "t 1 _ b", "t 2 _ c"} << QList<int>{3};
    QTest::newRow("typing elsewhere") << QStringList{"t 0 _ a", "t 5 _ b"} << QList<int>{1, 1};
    // Only the first operation of a typing step may remove bytes. The "a" ends at 1 however many
    // bytes it replaced, so typing at 1 goes on from it.
    QTest::newRow("typing over a selection, then on")
        << QStringList{"t 0 xyz a", "t 1 _ b"} << QList<int>{2};
    // Position 1 is where "a" ended, but this operation also removes "q", and that alone starts a
    // new step.
    QTest::newRow("typing that replaces does not join")
        << QStringList{"t 0 _ a", "t 1 q b"} << QList<int>{1, 1};
    QTest::newRow("a closed step") << QStringList{"t 0 _ a", "c", "t 1 _ b"} << QList<int>{1, 1};
    // Each removal ends where the last one began: 3 + 1 byte is 4, and 2 + 1 is 3.
    QTest::newRow("backspaces that touch")
        << QStringList{"d 4 e _", "d 3 d _", "d 2 c _"} << QList<int>{3};
    // Deleting forwards keeps its position, since the text behind moves up, so an equal position
    // counts as touching too.
    QTest::newRow("deletes at one place") << QStringList{"d 2 c _", "d 2 d _"} << QList<int>{2};
    // The removal at 1 ends at 2, short of the 4 where the last one began, so the two do not
    // touch.
    QTest::newRow("a deletion elsewhere") << QStringList{"d 4 e _", "d 1 b _"} << QList<int>{1, 1};
    QTest::newRow("deleting after typing") << QStringList{"t 0 _ a", "d 0 a _"} << QList<int>{1, 1};
    QTest::newRow("typing after deleting") << QStringList{"d 1 b _", "t 1 _ x"} << QList<int>{1, 1};
    QTest::newRow("others stand alone")
        << QStringList{"o 0 _ a", "o 1 _ b", "t 2 _ c"} << QList<int>{1, 1, 1};
    // The "o" insertion ends at 2, exactly where the typing starts, yet the kinds differ and no
    // merge follows.
    QTest::newRow("typing after another")
        << QStringList{"t 0 _ a", "o 1 _ b", "t 2 _ c"} << QList<int>{1, 1, 1};
    // A join takes in one operation only. "abc" inserted at 8 ends at 11, where the typing starts,
    // and that still becomes a second step.
    QTest::newRow("joined whatever the kind, then closed")
        << QStringList{"o 5 abc _", "j", "o 8 _ abc", "t 11 _ x"} << QList<int>{2, 1};
    QTest::newRow("a join with nothing before")
        << QStringList{"j", "o 0 _ a", "t 1 _ b"} << QList<int>{1, 1};
    // The redo brings back the step of two operations still open for merging, so typing at 2
    // becomes its third.
    QTest::newRow("typing after a redo goes on")
        << QStringList{"t 0 _ a", "t 1 _ b", "u", "y", "t 2 _ c"} << QList<int>{3};
    // The undo takes "b" away, and the join must not then tie "c" to the older "a". Recording "c"
    // drops "b", which leaves two steps of one operation.
    QTest::newRow("a join after an undo is a new step")
        << QStringList{"o 0 _ a", "o 1 _ b", "u", "j", "o 1 _ c"} << QList<int>{1, 1};
}

void TstUndoHistory::stepsMerge() {
    QFETCH(QStringList, operations);
    QFETCH(QList<int>, sizes);
    UndoHistory history;
    for (const QString& line : operations)
        apply(history, line);
    // Has to be read before the loop below, which undoes every step.
    QCOMPARE(history.stepsDone(), static_cast<int>(sizes.size()));
    QList<int> found;
    // Undo hands back the newest step first, so prepending restores the oldest-first order of the
    // expected sizes: for {2, 1} it finds 1, then 2.
    while (history.canUndo())
        found.prepend(static_cast<int>(history.undo()->operations.size()));
    QCOMPARE(found, sizes);
    // With nothing left to undo, the result is a null pointer, not an error.
    QVERIFY(!history.undo());
}

void TstUndoHistory::undoAndRedoHandBackTheOperations() {
    UndoHistory history;
    QVERIFY(!history.canUndo());
    QVERIFY(!history.canRedo());
    QVERIFY(!history.redo());
    const Operation& kept = history.record({3, "old", "new"}, EditKind::Other);
    QCOMPARE(kept.removed, std::string("old"));
    // "new" ends at 3 + 3 = 6, but it was recorded as Other, so "x" opens a step of its own and
    // "y" at 7 joins that one.
    history.record({6, "", "x"}, EditKind::Typing);
    // The operation kept is the one just recorded, merged or not.
    QCOMPARE(history.record({7, "", "y"}, EditKind::Typing).inserted, std::string("y"));
    // A copy of the operations, so the checks below do not depend on what the history does with
    // the step later.
    std::vector<Operation> step = history.undo()->operations;
    QCOMPARE(step.size(), std::size_t{2});
    QCOMPARE(step[0].position, 6);
    QCOMPARE(step[1].inserted, std::string("y"));
    QVERIFY(history.canRedo());
    QCOMPARE(history.undo()->operations.front().inserted, std::string("new"));
    QVERIFY(!history.canUndo());
    // Redo goes the other way from undo: the replacement of "old" was undone last and comes back
    // first, then the typing step of two.
    QCOMPARE(history.redo()->operations.front().removed, std::string("old"));
    QCOMPARE(history.redo()->operations.size(), std::size_t{2});
    QVERIFY(!history.canRedo());
    history.clear();
    QVERIFY(!history.canUndo());
    QCOMPARE(history.stepsDone(), 0);
}

void TstUndoHistory::recordAfterUndoDropsTheStepsUndone() {
    UndoHistory history;
    history.record({0, "", "a"}, EditKind::Other);
    history.record({1, "", "b"}, EditKind::Other);
    history.record({2, "", "c"}, EditKind::Other);
    history.undo();
    history.undo();
    // Only "a" is still done at this point. "z" drops the undone "b" and "c" and, being typing
    // after an Other, makes a second step.
    history.record({1, "", "z"}, EditKind::Typing);
    QVERIFY(!history.canRedo());
    QCOMPARE(history.stepsDone(), 2);
    QCOMPARE(history.undo()->operations.front().inserted, std::string("z"));
    QCOMPARE(history.undo()->operations.front().inserted, std::string("a"));
}

// A whole text kept by a step that counts its own lifetime.
class CountedText : public UndoHistory::WholeText {
public:
    explicit CountedText(int& alive)
        : alive_(alive) {
        ++alive_;
    }
    ~CountedText() override { --alive_; }

private:
    // A reference, so that the test can still read the count once the text is destroyed. The
    // counter has to outlive every CountedText bound to it.
    int& alive_;
};

void TstUndoHistory::wholeTextStepStandsAlone() {
    UndoHistory history;
    int alive = 0;
    history.record({0, "", "a"}, EditKind::Typing);
    history.joinNext();
    // recordWhole hands back the place that takes ownership of the text. The join asked for just
    // before has no effect on it: the whole text gets its own step after "a".
    history.recordWhole() = std::make_unique<CountedText>(alive);
    // Neither typing nor a join adds to it.
    history.record({1, "", "b"}, EditKind::Typing);
    history.joinNext();
    history.record({2, "", "c"}, EditKind::Other);
    // The steps are "a", the whole text, and "b" with "c" joined to it.
    QCOMPARE(history.stepsDone(), 3);
    QCOMPARE(history.undo()->operations.size(), std::size_t{2});
    UndoHistory::Step* whole = history.undo();
    QVERIFY(whole->operations.empty());
    QVERIFY(whole->wholeText);
    QCOMPARE(history.undo()->operations.size(), std::size_t{1});
    QCOMPARE(history.redo()->operations.size(), std::size_t{1});
    // The very same step object comes back, which the pointer taken from undo shows; undo and redo
    // move over a step without rebuilding it.
    QCOMPARE(history.redo(), whole);
    // The step has to be undone again, because a new record drops undone steps only. Until then it
    // still owns its text.
    history.undo();
    // A step recorded over it drops it, and the text it kept.
    QCOMPARE(alive, 1);
    history.record({1, "", "d"}, EditKind::Typing);
    QCOMPARE(alive, 0);
    QVERIFY(!history.canRedo());
    // Here the step is done, not undone, and clear must destroy its text all the same.
    history.recordWhole() = std::make_unique<CountedText>(alive);
    history.clear();
    QCOMPARE(alive, 0);
}

QTEST_MAIN(TstUndoHistory)
#include "tst_undo_history.moc"
