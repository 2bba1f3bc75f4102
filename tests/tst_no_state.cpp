// The program keeps nothing between runs: a run that opens and saves through Qt's own
// file dialogs, which keep a history and a last folder, leaves nothing in the user's
// home. The whole binary is that run, under a home of its own.

#include "tests/expected_dialogs.h"
#include "tests/modal_answerer.h"
#include "tests/test_support.h"
#include "ui/desktop_setup.h"
#include "ui/main_window.h"

#include <QDirIterator>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <optional>

using namespace velorn;

namespace {

// Everything under `dir`, hidden entries too.
QStringList contents(const QString& dir) {
    QStringList found;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

} // namespace

class TstNoState : public QObject {
    Q_OBJECT

public:
    explicit TstNoState(QString home)
        : home_(std::move(home)) {}

private slots:
    void fileDialogsLeaveNothingInHome();
    void settingsOfAKilledRunGoAtTheNextStart();

private:
    QString home_;
};

void TstNoState::fileDialogsLeaveNothingInHome() {
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString source = work.filePath(QStringLiteral("dopis.txt"));
    testing_support::writeBytes(source, "Dobry den");

    QString settings;
    {
        const DesktopSetup desktop;
        settings = desktop.settingsPath();
        QVERIFY(!settings.isEmpty());

        DeclaredDialogs declared;
        ModalAnswerer& answerer = declared.answerer;
        // Qt's own file dialogs.
        declared.dialogs.expectQt(Dialogs::FileKind::Open);
        declared.dialogs.expectQt(Dialogs::FileKind::Save);
        MainWindow form{nullptr, declared.dialogs};
        answerer.expect(ModalAnswerer::closeWindow()); // the splash
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(QTest::qWaitFor([&] { return form.startFinished(); }, 5000));

        answerer.expect(ModalAnswerer::typeFileName(source));
        form.findChild<QAction*>(QStringLiteral("Otevt1"))->trigger();
        QVERIFY2(answerer.allAnswered(), qPrintable(summaries(answerer.seen).join(u'\n')));
        QCOMPARE(form.session().boundFile(), source.toStdString());

        answerer.expect(ModalAnswerer::typeFileName(work.filePath(QStringLiteral("kopie"))));
        answerer.expect(ModalAnswerer::press(QStringLiteral("OK"))); // "Soubor uložen do: ..."
        form.findChild<QAction*>(QStringLiteral("Uloitjako1"))->trigger();
        QVERIFY2(answerer.allAnswered(), qPrintable(summaries(answerer.seen).join(u'\n')));
        QCOMPARE(testing_support::readBytes(work.filePath(QStringLiteral("kopie.txt"))),
                 std::string("Dobry den"));

        // The dialogs kept their history, in the private place.
        QVERIFY2(!contents(settings).isEmpty(), qPrintable(settings));
        QCOMPARE(contents(home_), QStringList());
        declared.check();
    }
    // Gone with the program.
    QVERIFY(!QFileInfo::exists(settings));
    QCOMPARE(contents(home_), QStringList());
}

void TstNoState::settingsOfAKilledRunGoAtTheNextStart() {
    if (qEnvironmentVariableIsSet("VELORN_KILLED_RUN")) {
        // The run that is ended by SIGTERM, with Qt's settings written.
        const DesktopSetup desktop;
        QSettings(QSettings::UserScope, QStringLiteral("QtProject")).setValue("last", "here");
        testing_support::writeBytes(qEnvironmentVariable("VELORN_KILLED_RUN"),
                                    desktop.settingsPath().toStdString());
        ::raise(SIGTERM);
        return;
    }
    QTemporaryDir temporary;
    QVERIFY(temporary.isValid());
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString told = temporary.path() + "/settings-path";
    environment.insert("VELORN_KILLED_RUN", told);
    environment.insert("TMPDIR", temporary.path());
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("settingsOfAKilledRunGoAtTheNextStart")});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    const QString killed = QString::fromStdString(testing_support::readBytes(told));
    QFile::remove(told);
    QVERIFY2(killed.startsWith(temporary.path() + "/velorn-settings-"), qPrintable(killed));
    QVERIFY(QFileInfo::exists(killed + "/QtProject.conf"));
    // A user's folders of a like name: one open to others, one private without the mark.
    QStringList usersOwn;
    for (const auto& [name, mode] :
         {std::pair{"velorn-settings-Moje01", 0755}, std::pair{"velorn-settings-Moje02", 0700}}) {
        const QString folder = temporary.path() + "/" + name;
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::setPermissions(folder,
                                      QFileDevice::Permissions(mode == 0755 ? 0x7755 : 0x7700)));
        testing_support::writeBytes(folder + "/QtProject.conf", "[moje]\n");
        usersOwn << folder + "/QtProject.conf";
    }

    qputenv("TMPDIR", QFile::encodeName(temporary.path()));
    QString own;
    {
        const DesktopSetup next;
        own = next.settingsPath();
        QVERIFY(!own.isEmpty());
    }
    qunsetenv("TMPDIR");

    QVERIFY(!QFileInfo::exists(killed));
    QVERIFY(!QFileInfo::exists(own));
    for (const QString& file : usersOwn)
        QCOMPARE(testing_support::readBytes(file), std::string("[moje]\n"));
}

int main(int argc, char* argv[]) {
    // A home of this run's own, in place of the user's, before Qt looks at it.
    QTemporaryDir home;
    if (!home.isValid()) {
        std::fprintf(stderr, "no temporary home: %s\n", qPrintable(home.errorString()));
        return 1;
    }
    qputenv("HOME", QFile::encodeName(home.path()));
    for (const char* name :
         {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
        qunsetenv(name);

    int failed = 0;
    {
        QApplication app(argc, argv);
        TstNoState test(home.path());
        failed = QTest::qExec(&test, argc, argv);
    }
    // What the end of the application wrote counts too.
    const QStringList left = contents(home.path());
    for (const QString& path : left)
        std::fprintf(stderr, "FAIL: left in home after the run: %s\n", qPrintable(path));
    return failed + int(left.size());
}

#include "tst_no_state.moc"
