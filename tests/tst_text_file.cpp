#include "text_file.h"

#include <QTest>

class TstTextFile : public QObject {
    Q_OBJECT
private slots:
    void placeholder() { QVERIFY(true); }
};

QTEST_GUILESS_MAIN(TstTextFile)
#include "tst_text_file.moc"
