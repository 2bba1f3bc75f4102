// The byte-to-character table of the memo: every byte value comes back as itself.
#include "windows1250.h"

#include <QTest>

#include <string>

class TstWindows1250 : public QObject {
    Q_OBJECT
private slots:
    void everyByteRoundTrips();
    void characters_data();
    void characters();
    void unknownCharactersBecomeQuestionMarks();
    void lineSeparatorsBecomeCrLf();
};

void TstWindows1250::everyByteRoundTrips() {
    std::string all;
    for (int byte = 0; byte < 256; ++byte)
        all.push_back(static_cast<char>(byte));
    const QString text = decodeWindows1250(all);
    QCOMPARE(text.size(), 256);
    // 256 distinct characters: no two bytes share one, so nothing is lost on the way.
    QSet<QChar> distinct(text.begin(), text.end());
    QCOMPARE(distinct.size(), 256);
    QCOMPARE(encodeWindows1250(text), all);
}

void TstWindows1250::characters_data() {
    QTest::addColumn<int>("byte");
    QTest::addColumn<int>("unicode");
    QTest::newRow("NUL shows as a visible symbol") << 0x00 << 0x2400;
    QTest::newRow("tab") << 0x09 << 0x0009;
    QTest::newRow("byte 26") << 0x1A << 0x001A;
    QTest::newRow("letter") << 0x41 << 0x0041;
    QTest::newRow("euro") << 0x80 << 0x20AC;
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
    const std::string one(1, static_cast<char>(byte));
    QCOMPARE(decodeWindows1250(one), QString(QChar(unicode)));
    QCOMPARE(encodeWindows1250(QString(QChar(unicode))), one);
}

void TstWindows1250::unknownCharactersBecomeQuestionMarks() {
    QCOMPARE(encodeWindows1250(u"a\u4E2Dz\u00E0"), std::string("a?z?"));
    // The character 0 is not in the table: the byte 0 is the symbol.
    QCOMPARE(encodeWindows1250(QString(QChar(0))), std::string("?"));
}

void TstWindows1250::lineSeparatorsBecomeCrLf() {
    QCOMPARE(encodeWindows1250(u"a\u2029b\u2028c\u2029"), std::string("a\r\nb\r\nc\r\n"));
}

QTEST_GUILESS_MAIN(TstWindows1250)
#include "tst_windows1250.moc"
