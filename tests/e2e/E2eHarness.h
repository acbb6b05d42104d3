#pragma once

#include "AppStartup.h"
#include "QuickItems.h"
#include "common/ServiceRegistry.h"
#include "settings/PersistenceService.h"
#include "shell/Router.h"

#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <qpa/qwindowsysteminterface.h>

#include <algorithm>
#include <map>
#include <memory>

// Runs the real application in the test's process (real QML, real services, the data folder of ORVI_DATA_DIR)
// and drives it the way a user would: clicks and typing on elements found by objectName. Header-only so each
// end-to-end test stays one file.
class E2eHarness {
public:
    static constexpr int kTimeoutMs = 15000;

    ~E2eHarness() { stop(); }

    void start() {
        QVERIFY(AppStartup::initServices().ok());
        // The screenshot script's dark pass: every screen as a user with the dark theme sees it.
        if (const QString theme = qEnvironmentVariable("ORVI_SCREENSHOT_THEME"); !theme.isEmpty()) {
            QVERIFY(ServiceRegistry::global().find<PersistenceService>()->theme.set(theme).ok());
        }
        m_engine = std::make_unique<QQmlApplicationEngine>();
        auto window = AppStartup::loadRootView(*m_engine);
        QVERIFY2(window.ok(), qPrintable(window.ok() ? QString() : window.error()));
        m_window = window.value();
        const QStringList wh = qEnvironmentVariable("ORVI_SCREENSHOT_SIZE").split(QLatin1Char(','));
        const QSize size = wh.size() == 2 ? QSize(wh[0].toInt(), wh[1].toInt()) : QSize();
        if (size.isValid()) {
            m_window->setMinimumSize(size.boundedTo(m_window->minimumSize()));
            m_window->resize(size);
        }
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        Router::instance().offAllNamed(QStringLiteral("/"));
    }

    void stop() {
        if (!m_engine) {
            return;
        }
        m_engine.reset();
        m_window = nullptr;
        AppStartup::shutdown();
    }

    QQuickWindow* window() const { return m_window; }

    // A vault made the way a script would make one (orvi-cli), with these settings stored ("sync" ...).
    static bool createVault(const QString& dataDir, const QString& password,
                            const QList<std::pair<QString, QString>>& settings = {},
                            const QString& phrase = QStringLiteral("abandon ").repeated(23) + QStringLiteral("art")) {
        if (!runCli(dataDir, {QStringLiteral("init")}, phrase + QLatin1Char('\n') + password + QLatin1Char('\n'))) {
            return false;
        }
        for (const auto& [key, value] : settings) {
            if (!runCli(dataDir, {QStringLiteral("set"), key, value}, {})) {
                return false;
            }
        }
        return true;
    }

    using Settings = QList<std::pair<QString, QString>>;
    // The password of the vaults prepareVault makes.
    static inline const QString kVaultPassword = QStringLiteral("Correct#Horse9");
    // A vault that syncs nowhere, its first-run question answered.
    static Settings localOnly() {
        return {{QStringLiteral("sync confirmed"), QStringLiteral("true")},
                {QStringLiteral("sync"), QStringLiteral("false")}};
    }

    // A vault in a folder of the harness's own, which ORVI_DATA_DIR then names: made by orvi-cli with these settings,
    // then these items added (one item JSON each). Each vault gets a fresh seed phrase unless given one, so its
    // address meets no other case's on a shared server. False when a command failed.
    bool prepareVault(const Settings& settings, const QStringList& items = {}, QString phrase = {}) {
        m_vaultDir = std::make_unique<QTemporaryDir>();
        if (!m_vaultDir->isValid()) {
            return false;
        }
        qputenv("ORVI_DATA_DIR", m_vaultDir->path().toUtf8());
        if (phrase.isEmpty()) {
            phrase = newPhrase();
        }
        if (phrase.isEmpty() || !createVault(m_vaultDir->path(), kVaultPassword, settings, phrase)) {
            return false;
        }
        return std::all_of(items.begin(), items.end(), [&](const QString& item) {
            return runCli(m_vaultDir->path(), {QStringLiteral("add")},
                          kVaultPassword + QLatin1Char('\n') + item + QLatin1Char('\n'));
        });
    }

    // prepareVault, then the application started and unlocked to the vault browser.
    bool startWithVault(const Settings& settings, const QStringList& items = {}, const QString& phrase = {}) {
        if (!prepareVault(settings, items, phrase)) {
            return false;
        }
        start();
        if (QTest::currentTestFailed()) {
            return false;
        }
        unlockToMain(kVaultPassword);
        return !QTest::currentTestFailed();
    }

    // Clicks an entry of the drawer's TOOLS group, which starts folded away, once the drawer holds it still in view:
    // the drawer lays itself out again as its counts arrive, which can scroll the entry back out. False when the
    // entry never showed or never stayed in view.
    bool openTool(const QString& entry) {
        if (!find(entry)) {
            if (!find(QStringLiteral("section_TOOLS"))) {
                click(QStringLiteral("drawerButton"));
            }
            reveal(QStringLiteral("section_TOOLS"));
            click(QStringLiteral("section_TOOLS"));
        }
        // The section's entries show once it has opened; only then can the drawer scroll to one.
        if (!waitFor(entry)) {
            return false;
        }
        const auto inView = [this, &entry] {
            const QQuickItem* item = find(entry);
            return item && item->mapToScene(QPointF(0, item->height())).y() <= window()->height();
        };
        int still = 0;
        for (int tries = 0; tries < 50 && still < 3; ++tries) {
            if (!inView()) {
                still = 0;
                reveal(entry);
            }
            QTest::qWait(100);
            still += inView() ? 1 : 0;
        }
        if (!inView()) {
            return false;
        }
        click(entry);
        return true;
    }

    // The folder of prepareVault's vault.
    QString dataDir() const { return m_vaultDir ? m_vaultDir->path() : QString(); }
    QString dataPath(const QString& relative) const { return QDir(dataDir()).filePath(relative); }
    // The wallet's address of prepareVault's vault, as orvi-cli prints it; empty when it cannot.
    QString address() const {
        QString printed;
        return runCli(dataDir(), {QStringLiteral("address")}, kVaultPassword + QLatin1Char('\n'), &printed)
                   ? printed.trimmed()
                   : QString();
    }

    // Points the application and orvi-cli at an S3 server (by default the one CTest started) through an installation
    // configuration written into folder; false when it cannot be written.
    static bool useS3(const QString& folder, const QString& endpoint = qEnvironmentVariable("ORVI_TEST_S3_ENDPOINT")) {
        QFile config(QDir(folder).filePath(QStringLiteral("s3.json")));
        if (!config.open(QIODevice::WriteOnly)) {
            return false;
        }
        config.write(QStringLiteral(R"({"key":"S3RVER","secret":"S3RVER","bucket":"%1","endpoint":"%2"})")
                         .arg(qEnvironmentVariable("ORVI_TEST_S3_BUCKET"), endpoint)
                         .toUtf8());
        config.close();
        qputenv("ORVI_S3_CONFIG", config.fileName().toUtf8());
        return true;
    }

    // A fresh seed phrase, for vaults whose address must not meet another test's in a shared bucket.
    static QString newPhrase() {
        // A folder of its own: a command must never treat the system's temporary folder as a vault folder.
        QTemporaryDir dir;
        QString phrase;
        return runCli(dir.path(), {QStringLiteral("mnemonic")}, {}, &phrase) ? phrase.trimmed() : QString();
    }

    static bool runCli(const QString& dataDir, const QStringList& arguments, const QString& input,
                       QString* output = nullptr) {
        QProcess cli;
        cli.start(QStringLiteral(ORVI_CLI_PATH), QStringList{QStringLiteral("--data-dir"), dataDir} + arguments);
        if (!cli.waitForStarted()) {
            return false;
        }
        cli.write(input.toUtf8());
        cli.closeWriteChannel();
        if (!cli.waitForFinished(60000) || cli.exitStatus() != QProcess::NormalExit || cli.exitCode() != 0) {
            qWarning() << "orvi-cli" << arguments << cli.readAllStandardError();
            return false;
        }
        if (output) {
            *output = QString::fromUtf8(cli.readAllStandardOutput());
        }
        return true;
    }

    // The first visible element of that name, pages and popups (snack bar, dialogs) alike.
    QQuickItem* find(const QString& objectName) const { return findVisible(m_window->contentItem(), objectName); }

    // The seed phrase as the mnemonic screen shows it ("1. word" chips), in its order; empty when the numbering has a
    // gap or a repeat.
    QStringList shownPhrase() const {
        std::map<int, QString> byNumber;
        const QRegularExpression chip(QStringLiteral("^(\\d+)\\. ([a-z]+)$"));
        for (QQuickItem* label : itemsUnder(find(QStringLiteral("phraseWords")))) {
            const QRegularExpressionMatch match = chip.match(label->property("text").toString());
            if (label->isVisible() && match.hasMatch()) {
                byNumber[match.captured(1).toInt()] = match.captured(2);
            }
        }
        QStringList shown;
        for (const auto& [number, word] : byNumber) {
            if (number != shown.size() + 1) {
                return {};
            }
            shown << word;
        }
        return shown;
    }

    // The title of the simple dialog (UIUtils::showSimpleDialog) once it shows, or "" when none shows in time.
    QString simpleDialogTitle() const {
        if (!waitFor(QStringLiteral("simpleDialogBody"))) {
            return {};
        }
        const QObject* dialog = m_window->findChild<QObject*>(QStringLiteral("simpleDialog"));
        return dialog ? dialog->property("title").toString() : QString();
    }

    // Closes the simple dialog with its button and waits until it is gone, so its overlay takes no further click.
    bool closeSimpleDialog() const {
        QObject* dialog = m_window->findChild<QObject*>(QStringLiteral("simpleDialog"));
        return dialog && QMetaObject::invokeMethod(dialog, "accept") && waitGone(QStringLiteral("simpleDialogBody"));
    }

    template <typename T> T* findController() const { return findObject<T>(m_window->contentItem()); }

    bool waitFor(const QString& objectName) const {
        return QTest::qWaitFor([&] { return find(objectName) != nullptr; }, kTimeoutMs);
    }

    bool waitGone(const QString& objectName) const {
        return QTest::qWaitFor([&] { return find(objectName) == nullptr; }, kTimeoutMs);
    }

    // Types the password into the unlock screen and submits it; where that leads is the caller's to wait for.
    void submitUnlock(const QString& password) {
        QVERIFY(waitRoute(QStringLiteral("/unlock")));
        type(QStringLiteral("unlockPasswordField"), password);
        click(QStringLiteral("unlockButton"));
    }

    void unlockToMain(const QString& password) {
        submitUnlock(password);
        QVERIFY(waitRoute(QStringLiteral("/")));
        QVERIFY(waitFor(QStringLiteral("mainScreen")));
    }

    // A failed case may leave a screen open; the next one starts from the vault browser.
    void backToMain() {
        if (Router::instance().currentRoute() != QStringLiteral("/")) {
            Router::instance().offAllNamed(QStringLiteral("/"));
            QVERIFY(waitRoute(QStringLiteral("/")));
        }
    }

    // How opaque a shown element is on screen, its ancestors' opacity included (0 when it is not shown): a page can be
    // visible and still be drawn fully transparent.
    qreal shownOpacity(const QString& objectName) const {
        qreal opacity = 0;
        if (const QQuickItem* item = find(objectName)) {
            opacity = 1;
            for (; item; item = item->parentItem()) {
                opacity *= item->opacity();
            }
        }
        return opacity;
    }

    // The text of a shown element; empty while it is hidden (a busy screen hides its content).
    QString textOf(const QString& objectName) const {
        const QQuickItem* item = find(objectName);
        return item ? item->property("text").toString() : QString();
    }

    void click(const QString& objectName) {
        QVERIFY2(waitFor(objectName), qPrintable(objectName));
        QQuickItem* item = find(objectName);
        QVERIFY2(waitStill(item), qPrintable(objectName + " stays disabled or never comes to rest"));
        clickCentre(m_window, item);
    }

    // Clicks the element of that name inside the named container (the item screen, say), not one of the same name
    // elsewhere in the window.
    void clickWithin(const QString& containerName, const QString& objectName) {
        QQuickItem* container = find(containerName);
        QVERIFY2(container, qPrintable(containerName));
        auto* item = container->findChild<QQuickItem*>(objectName);
        QVERIFY2(item && item->isVisible() && item->isEnabled(), qPrintable(objectName));
        QVERIFY2(waitStill(item), qPrintable(objectName + " never comes to rest"));
        clickCentre(m_window, item);
    }

    // Scrolls the named form until that element sits in the upper third of its view, as a user scrolls to a field
    // before typing into it.
    void revealInForm(const QString& formName, const QString& objectName) {
        QVERIFY2(waitFor(objectName), qPrintable(objectName));
        QQuickItem* item = find(objectName);
        QQuickItem* form = find(formName);
        QVERIFY2(form, qPrintable(formName));
        auto* content = form->property("contentItem").value<QQuickItem*>();
        const qreal y = item->mapToItem(content, QPointF(0, 0)).y();
        const qreal maxY = std::max(0.0, form->property("contentHeight").toReal() - form->height());
        form->setProperty("contentY", std::clamp(y - form->height() / 3, 0.0, maxY));
        QVERIFY2(waitStill(item), qPrintable(objectName + " does not come to rest"));
    }

    // Scrolls the nearest scrolling view around the element until the element sits in its upper third, as a user
    // scrolls a list or a drawer to reach a row.
    void reveal(const QString& objectName) {
        QVERIFY2(waitFor(objectName), qPrintable(objectName));
        QQuickItem* item = find(objectName);
        QQuickItem* view = item->parentItem();
        while (view && !view->inherits("QQuickFlickable")) {
            view = view->parentItem();
        }
        QVERIFY2(view, qPrintable(objectName + " is not in a scrolling view"));
        auto* content = view->property("contentItem").value<QQuickItem*>();
        const qreal y = item->mapToItem(content, QPointF(0, 0)).y();
        const qreal maxY = std::max(0.0, view->property("contentHeight").toReal() - view->height());
        view->setProperty("contentY", std::clamp(y - view->height() / 3, 0.0, maxY));
        QVERIFY2(waitStill(item), qPrintable(objectName + " does not come to rest"));
    }

    void type(const QString& objectName, const QString& text) {
        click(objectName);
        QQuickItem* item = find(objectName);
        QTRY_VERIFY(item->hasActiveFocus());
        for (const QChar c : text) {
            QTest::keyClick(m_window, c.toLatin1());
        }
    }

    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) { QTest::keyClick(m_window, key, modifiers); }

    // Presses Tab until the element of that name has the focus, as a keyboard user reaches it; false when 80 presses
    // never get there.
    bool tabTo(const QString& objectName) {
        if (!waitStill(objectName)) {
            return false;
        }
        for (int presses = 0; presses < 80; ++presses) {
            const QQuickItem* focused = m_window->activeFocusItem();
            if (focused && focused->objectName() == objectName) {
                return true;
            }
            key(Qt::Key_Tab);
        }
        qWarning() << "Tab never reached" << objectName;
        return false;
    }

    // The user switches to another application: the platform reports that no window of Orvi's has the focus, and the
    // application's state follows (inactive), as on a desktop whose window manager gave the focus elsewhere.
    void switchAway() {
        QWindowSystemInterface::handleWindowActivated(nullptr, Qt::ActiveWindowFocusReason);
        QWindowSystemInterface::flushWindowSystemEvents();
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::applicationState(), Qt::ApplicationInactive, kTimeoutMs);
    }

    // And back: the platform reports the window active again, and the application is active. Reported the way
    // switchAway reported it inactive: under X without a window manager the server's focus never left the window, so
    // asking for it again would bring no focus event at all.
    void switchBack() {
        QWindowSystemInterface::handleWindowActivated(m_window, Qt::ActiveWindowFocusReason);
        QWindowSystemInterface::flushWindowSystemEvents();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::applicationState(), Qt::ApplicationActive, kTimeoutMs);
    }

    // Shown, enabled and at rest on the scene (see QuickItems.h).
    bool waitStill(QQuickItem* item) const { return ::waitStill(m_window, item, kTimeoutMs); }

    bool waitStill(const QString& objectName) const { return waitFor(objectName) && waitStill(find(objectName)); }

    // Waits until the route is on top and the page transitions have ended.
    bool waitRoute(const QString& route) const {
        const bool reached = QTest::qWaitFor([&] { return Router::instance().currentRoute() == route; }, kTimeoutMs);
        settle();
        return reached;
    }

    void settle() const {
        QQuickItem* stack = find(QStringLiteral("routerStack"));
        QVERIFY(stack);
        QVERIFY(QTest::qWaitFor([&] { return !stack->property("busy").toBool(); }, kTimeoutMs));
    }

    // With ORVI_SCREENSHOT_DIR set (scripts/screenshots.sh), saves the window as <dir>/<name>.png.
    void shot(const QString& name) const {
        const QString dir = qEnvironmentVariable("ORVI_SCREENSHOT_DIR");
        if (dir.isEmpty()) {
            return;
        }
        QTest::qWait(300);
        QVERIFY(m_window->grabWindow().save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
    }

private:
    template <typename T> static T* findObject(QQuickItem* root) {
        if (!root || !root->isVisible()) {
            return nullptr;
        }
        if (T* found = root->findChild<T*>(QString(), Qt::FindDirectChildrenOnly)) {
            return found;
        }
        for (QQuickItem* child : root->childItems()) {
            if (T* found = findObject<T>(child)) {
                return found;
            }
        }
        return nullptr;
    }

    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow* m_window = nullptr;
    std::unique_ptr<QTemporaryDir> m_vaultDir;
};
