#include "E2eHarness.h"
#include "MemorySearch.h"
#include "box/HiveManager.h"
#include "shell/Router.h"
#include "shell/Utils.h"

#include <QQmlEngine>
#include <QQuickStyle>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(OrviPlugin)

using namespace MemorySearch;

// What the running application leaves in its memory once locked. A person unlocks with a password, types a new
// login's password into the form, opens the login again and locks from the settings; then every readable page of
// the process is searched for the password, the seed phrase and the login's password, all made fresh for the run.
class TestE2eMemory : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void lockedApplicationLeavesNoSecretInMemory();

private:
    QTemporaryDir m_dir;
    E2eHarness m_app;
};

namespace {
constexpr int kTimeoutMs = E2eHarness::kTimeoutMs;
}

void TestE2eMemory::initTestCase() {
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QVERIFY(m_dir.isValid());
    qputenv("ORVI_DATA_DIR", m_dir.path().toUtf8());
}

void TestE2eMemory::cleanupTestCase() {
    m_app.stop();
}

void TestE2eMemory::lockedApplicationLeavesNoSecretInMemory() {
    std::vector<Needle> needles;
    {
        const QString password = QStringLiteral("Pw#9") + randomHex(12);
        const QString itemPassword = QStringLiteral("Lg#9") + randomHex(12);
        const QString phrase = E2eHarness::newPhrase();
        QVERIFY(!phrase.isEmpty() && password.size() > 4 && itemPassword.size() > 4);
        addText(needles, QStringLiteral("password"), password);
        addText(needles, QStringLiteral("seed phrase"), phrase);
        addText(needles, QStringLiteral("login password"), itemPassword);
        QVERIFY(E2eHarness::createVault(m_dir.path(), password,
                                        {{QStringLiteral("sync confirmed"), QStringLiteral("true")},
                                         {QStringLiteral("sync"), QStringLiteral("false")}},
                                        phrase));
        m_app.start();
        m_app.unlockToMain(password);

        Utils::instance().openRoute(
            QStringLiteral("/item"), QStringLiteral("toNamed"),
            {{QStringLiteral("mode"), QStringLiteral("add")}, {QStringLiteral("category"), QStringLiteral("login")}});
        QVERIFY(m_app.waitRoute(QStringLiteral("/item")));
        QVERIFY(m_app.waitStill(QStringLiteral("titleField")));
        m_app.type(QStringLiteral("titleField"), QStringLiteral("Mail"));
        m_app.revealInForm(QStringLiteral("itemForm"), QStringLiteral("field_password"));
        m_app.type(QStringLiteral("field_password"), itemPassword);
        m_app.key(Qt::Key_S, Qt::ControlModifier);
        QVERIFY(m_app.waitRoute(QStringLiteral("/")));
        QCOMPARE(HiveManager::items()->length(), 1);

        QVERIFY(m_app.waitGone(QStringLiteral("itemScreen")));
        const QString key = QString::number(std::get<quint32>(HiveManager::items()->keys().at(0)));
        Utils::instance().openRoute(QStringLiteral("/item"), QStringLiteral("toNamed"),
                                    {{QStringLiteral("mode"), QStringLiteral("update")},
                                     {QStringLiteral("category"), QStringLiteral("login")},
                                     {QStringLiteral("hiveKey"), key}});
        QVERIFY(m_app.waitRoute(QStringLiteral("/item")));
        QVERIFY(m_app.waitStill(QStringLiteral("titleField")));
        m_app.key(Qt::Key_Escape);
        QVERIFY(m_app.waitRoute(QStringLiteral("/")));
    }

    // While unlocked the login's password is there to be found: the search sees the application's memory.
    QVERIFY2(!search(needles).filter(QStringLiteral("login password")).isEmpty(),
             "the search does not see the decoded items");

    Router::instance().toNamed(QStringLiteral("/settings"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/settings")));
    m_app.reveal(QStringLiteral("settingsLock"));
    m_app.click(QStringLiteral("settingsLock"));
    QVERIFY(m_app.waitRoute(QStringLiteral("/unlock")));
    // The pages that went are deleted later and their scripts' texts collected later: both are let run first.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        qmlEngine(m_app.find(QStringLiteral("unlockPasswordField")))->collectGarbage();
        m_app.settle();
    }
    const QStringList locked = search(needles);
    QVERIFY2(locked.isEmpty(), qPrintable(QStringLiteral("found after the lock:\n") + locked.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestE2eMemory)
#include "tst_e2e_memory.moc"
