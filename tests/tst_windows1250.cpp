// The byte-to-character table of the memo: every byte value comes back as itself.
#include "ui/windows1250.h"

#include <QTest>

#include <string>

using namespace velorn;

// Pins down the Windows-1250 conversion from both sides: decoding bytes to text, encoding text to
// bytes, and the test of whether a single UTF-16 unit may be typed. Qt Test runs each private slot
// on its own, and a slot ending in _data fills the table for its namesake, which then runs once
// per row. The slots share no state, so their order does not matter.
class TstWindows1250 : public QObject {
    Q_OBJECT
private slots:
    void everyByteRoundTrips();
    void characters_data();
    void characters();
    void unknownCharactersBecomeQuestionMarks();
    void lineSeparatorsBecomeCrLf();
    void enterable_data();
    void enterable();
    void everyByteButNulIsEnterable();
};

void TstWindows1250::everyByteRoundTrips() {
    std::string all;
    // The counter is an int because a char type could not reach 256, and the loop would never end.
    for (int byte = 0; byte < 256; ++byte)
        all.push_back(static_cast<char>(byte));
    const QString text = decodeWindows1250(all);
    QCOMPARE(text.size(), 256);
    // 256 distinct characters: no two bytes share one, so nothing is lost on the way.
    QSet<QChar> distinct(text.begin(), text.end());
    QCOMPARE(distinct.size(), 256);
    QCOMPARE(encodeWindows1250(text), all);
}

// The column names and types must match the QFETCH calls in characters(), which checks each row in
// both directions.
void TstWindows1250::characters_data() {
    QTest::addColumn<int>("byte");
    QTest::addColumn<int>("unicode");
    QTest::newRow("NUL shows as a visible symbol") << 0x00 << 0x2400;
    QTest::newRow("tab") << 0x09 << 0x0009;
    QTest::newRow("byte 26") << 0x1A << 0x001A;
    QTest::newRow("letter") << 0x41 << 0x0041;
    QTest::newRow("euro") << 0x80 << 0x20AC;
    // This and the next four bytes map to the code point of the same number, which keeps them
    // reversible.
    QTest::newRow("undefined 0x81") << 0x81 << 0x0081;
    QTest::newRow("undefined 0x83") << 0x83 << 0x0083;
    QTest::newRow("undefined 0x88") << 0x88 << 0x0088;
    QTest::newRow("undefined 0x90") << 0x90 << 0x0090;
    QTest::newRow("undefined 0x98") << 0x98 << 0x0098;
    QTest::newRow("Š") << 0x8A << 0x0160;
    QTest::newRow("no-break space") << 0xA0 << 0x00A0;
    QTest::newRow("ˇ") << 0xA1 << 0x02C7;
    QTest::newRow("č") << 0xE8 << 0x010D;
    QTest::newRow("ř") << 0xF8 << 0x0159;
    QTest::newRow("ů") << 0xF9 << 0x016F;
    QTest::newRow("˙") << 0xFF << 0x02D9;
}

void TstWindows1250::characters() {
    QFETCH(int, byte);
    QFETCH(int, unicode);
    // Built by count, so that byte 0 gives a string of length one; from a C string it would be
    // empty.
    const std::string one(1, static_cast<char>(byte));
    QCOMPARE(decodeWindows1250(one), QString(QChar(unicode)));
    QCOMPARE(encodeWindows1250(QString(QChar(unicode))), one);
}

void TstWindows1250::unknownCharactersBecomeQuestionMarks() {
    // Each unit outside the table costs exactly one question mark, so four units give four bytes.
    QCOMPARE(encodeWindows1250(u"a\u4E2Dz\u00E0"), std::string("a?z?"));
    // The character 0 is not in the table: the byte 0 is the symbol.
    QCOMPARE(encodeWindows1250(QString(QChar(0))), std::string("?"));
}

void TstWindows1250::lineSeparatorsBecomeCrLf() {
    // Each separator grows to two bytes, the last one included: six units become nine bytes.
    QCOMPARE(encodeWindows1250(u"a\u2029b\u2028c\u2029"), std::string("a\r\nb\r\nc\r\n"));
}

void TstWindows1250::enterable_data() {
    QTest::addColumn<int>("unit");
    QTest::addColumn<bool>("enterable");
    QTest::newRow("ASCII letter") << int(u'a') << true;
    QTest::newRow("question mark") << int(u'?') << true;
    QTest::newRow("tab") << int(u'\t') << true;
    QTest::newRow("Czech letter") << int(u'ř') << true;
    QTest::newRow("euro") << int(u'€') << true;
    QTest::newRow("undefined byte's stand-in") << 0x81 << true;
    QTest::newRow("no-break space") << 0xA0 << true;
    QTest::newRow("paragraph separator") << 0x2029 << true;
    QTest::newRow("line separator") << 0x2028 << true;
    // Encodes to byte 0, yet must not be typed: being in the table is not enough.
    QTest::newRow("the NUL symbol") << 0x2400 << false;
    QTest::newRow("NUL itself") << 0 << false;
    QTest::newRow("Cyrillic") << int(u'ж') << false;
    QTest::newRow("German sharp s is in the table") << int(u'ß') << true;
    QTest::newRow("French e grave is not") << int(u'è') << false;
    // A character above U+FFFF arrives as two units, and each half must be refused by itself.
    QTest::newRow("high surrogate") << 0xD83D << false;
    QTest::newRow("low surrogate") << 0xDE00 << false;
}

void TstWindows1250::enterable() {
    QFETCH(int, unit);
    QFETCH(bool, enterable);
    QCOMPARE(enterableInWindows1250(QChar(char16_t(unit))), enterable);
}

void TstWindows1250::everyByteButNulIsEnterable() {
    // Whatever a byte shows as can be typed back, except the byte 0's symbol.
    for (int byte = 1; byte < 256; ++byte) {
        const std::string one(1, static_cast<char>(byte));
        // The message names the failing byte, which the loop would otherwise hide.
        QVERIFY2(enterableInWindows1250(decodeWindows1250(one).at(0)),
                 qPrintable(QString::number(byte)));
    }
}

QTEST_GUILESS_MAIN(TstWindows1250)
#include "tst_windows1250.moc"
