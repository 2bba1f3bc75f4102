// The logout inhibitor against a fake GNOME session manager on a private bus of the
// test's own (dbus-daemon --session): held while the document is modified, given back on
// a save, and never asked for where no such manager answers.

#include "platform/logout_inhibitor.h"
#include "tests/main_window_fixture.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>

using namespace main_window_testing;

namespace {

// What org.gnome.SessionManager offers of inhibitors, and what it was asked.
class FakeSessionManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.SessionManager")

public:
    struct Inhibition {
        QString application;
        uint window = 0;
        QString reason;
        uint flags = 0;
        uint cookie = 0;
    };
    std::vector<Inhibition> inhibited;
    std::vector<uint> released;

public slots:
    uint Inhibit(const QString& application, uint window, const QString& reason, uint flags) {
        inhibited.push_back({application, window, reason, flags, nextCookie_});
        return nextCookie_++;
    }
    void Uninhibit(uint cookie) { released.push_back(cookie); }

private:
    uint nextCookie_ = 41;
};

} // namespace

class TstLogoutInhibitor : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void heldWhileModified();
    void nothingWithoutAManager();

private:
    QProcess daemon_;
    QString address_;
};

void TstLogoutInhibitor::initTestCase() {
    daemon_.start("dbus-daemon", {"--session", "--nofork", "--print-address"});
    if (!daemon_.waitForStarted())
        QSKIP("dbus-daemon cannot be started here");
    QVERIFY(daemon_.waitForReadyRead(10000));
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    QVERIFY(!address_.isEmpty());
}

void TstLogoutInhibitor::cleanupTestCase() {
    daemon_.terminate();
    daemon_.waitForFinished();
}

void TstLogoutInhibitor::heldWhileModified() {
    // The manager on a connection of its own; the window's inhibitor on another.
    QDBusConnection managerBus = QDBusConnection::connectToBus(address_, "manager");
    QVERIFY(managerBus.isConnected());
    FakeSessionManager manager;
    QVERIFY(managerBus.registerObject("/org/gnome/SessionManager", &manager,
                                      QDBusConnection::ExportAllSlots));
    QVERIFY(managerBus.registerService("org.gnome.SessionManager"));
    qputenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8());
    {
        Fixture f;
        QVERIFY(f.start());
        f.holdOpened("dopis.txt", "text\r\n");
        QVERIFY(manager.inhibited.empty());
        f.type("abc");
        QVERIFY(QTest::qWaitFor([&] { return manager.inhibited.size() == 1; }, 5000));
        const auto& asked = manager.inhibited.front();
        QCOMPARE(asked.application, QStringLiteral("cz.velorn.editor"));
        QCOMPARE(asked.flags, 1u); // logout
        QCOMPARE(asked.reason, QStringLiteral("Dokument obsahuje neuložené změny"));
        f.type("d"); // held already: not asked again
        QTest::qWait(100);
        QCOMPARE(manager.inhibited.size(), size_t(1));
        f.action("Uloit1")->trigger();
        QVERIFY(QTest::qWaitFor([&] { return manager.released.size() == 1; }, 5000));
        QCOMPARE(manager.released.front(), asked.cookie);
        f.type("e");
        QVERIFY(QTest::qWaitFor([&] { return manager.inhibited.size() == 2; }, 5000));
        f.answerer.expect(ModalAnswerer::press("&No")); // "Uložit změny?"
        f.form.close();
        QVERIFY(f.answerer.allAnswered());
    }
    // Discarded and closed: given back.
    QVERIFY(QTest::qWaitFor([&] { return manager.released.size() == 2; }, 5000));
    QCOMPARE(manager.released.back(), manager.inhibited.back().cookie);
    managerBus.unregisterService("org.gnome.SessionManager");
    QDBusConnection::disconnectFromBus("manager");
}

void TstLogoutInhibitor::nothingWithoutAManager() {
    // A bus without GNOME's manager: the call fails, and nothing is held.
    QDBusConnection bus = QDBusConnection::connectToBus(address_, "plain");
    QVERIFY(bus.isConnected());
    QVERIFY(!bus.interface()->isServiceRegistered("org.gnome.SessionManager"));
    LogoutInhibitor inhibitor(bus);
    inhibitor.setHeld(true);
    QTest::qWait(200);
    QVERIFY(!inhibitor.isHeld());
    inhibitor.setHeld(false);
    QDBusConnection::disconnectFromBus("plain");
}

QTEST_MAIN(TstLogoutInhibitor)
#include "tst_logout_inhibitor.moc"
