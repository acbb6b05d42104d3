// Opening the item screen of a stored login in the real application, from the request to the first frame that
// shows its form: the route, the controller loading the item, one control per field, the QML of the form.
// A timing harness that prints a table (min / median / max over the runs); target <= 100 ms.
// Run: QT_QPA_PLATFORM=offscreen build/bench/bench_app_item_screen [runs]   (or under xvfb-run for GL)
#include "AppStartup.h"
#include "box/HiveManager.h"
#include "common/Globals.h"
#include "common/ServiceRegistry.h"
#include "config/TemplateParser.h"
#include "features/item/ItemScreenController.h"
#include "keys/WalletService.h"
#include "settings/PersistenceService.h"
#include "shell/Router.h"
#include "shell/Utils.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

Q_IMPORT_QML_PLUGIN(OrviPlugin)

namespace {

constexpr int kTimeoutMs = 10000;

bool unlockedVault() {
    const WalletService* wallets = ServiceRegistry::global().find<WalletService>();
    auto wallet = wallets->privateKeyHexToWallet(QString(64, QLatin1Char('1')), QStringLiteral("Passw0rd!"));
    if (!wallet.ok() || !wallets->writeWallet(*wallet.value()).ok()) {
        return false;
    }
    Globals::wallet = wallet.value();
    PersistenceService* settings = ServiceRegistry::global().find<PersistenceService>();
    return HiveManager::openBoxes().ok() && settings->syncConfirmed.set(true).ok() && settings->sync.set(false).ok();
}

// A login filled in as a user would: every field of the template with a value.
QString storeLogin() {
    auto fields = TemplateParser::parse(QStringLiteral("login"));
    if (!fields.ok()) {
        return {};
    }
    std::vector<HiveOrviField> filled = fields.value();
    for (HiveOrviField& field : filled) {
        if (field.type == QStringLiteral("textField") || field.type == QStringLiteral("password") ||
            field.type == QStringLiteral("url") || field.type == QStringLiteral("email")) {
            field.data.value = QStringLiteral("value-of-") + field.identifier;
        }
    }
    auto key = HiveManager::items()->add(HiveOrviItem::create(QStringLiteral("login"), QStringLiteral("Mail"), filled));
    return key.ok() ? QString::number(key.value()) : QString();
}

ItemScreenController* findScreen(QQuickItem* root) {
    if (!root || !root->isVisible()) {
        return nullptr;
    }
    if (auto* found = root->findChild<ItemScreenController*>(QString(), Qt::FindDirectChildrenOnly)) {
        return found;
    }
    for (QQuickItem* child : root->childItems()) {
        if (ItemScreenController* found = findScreen(child)) {
            return found;
        }
    }
    return nullptr;
}

// Milliseconds from the request to the first frame swapped after the form is ready; negative on a time-out.
double openOnce(QQuickWindow& window, const QString& hiveKey) {
    bool swapped = false;
    QElapsedTimer timer;
    timer.start();
    Utils::instance().openRoute(QStringLiteral("/item"), QStringLiteral("toNamed"),
                                {{QStringLiteral("mode"), QStringLiteral("update")},
                                 {QStringLiteral("category"), QStringLiteral("login")},
                                 {QStringLiteral("hiveKey"), hiveKey}});
    const bool ready = QTest::qWaitFor(
        [&] {
            const ItemScreenController* screen = findScreen(window.contentItem());
            return screen && screen->status() == ScreenController::Status::Success && !screen->formFields().isEmpty();
        },
        kTimeoutMs);
    const auto connection = QObject::connect(&window, &QQuickWindow::frameSwapped, [&] { swapped = true; });
    window.update();
    const bool shown = ready && QTest::qWaitFor([&] { return swapped; }, kTimeoutMs);
    const double elapsed = double(timer.nsecsElapsed()) / 1e6;
    QObject::disconnect(connection);
    Router::instance().back();
    const bool closed = QTest::qWaitFor([&] { return findScreen(window.contentItem()) == nullptr; }, kTimeoutMs);
    return shown && closed ? elapsed : -1;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    QTemporaryDir dir;
    qputenv("ORVI_DATA_DIR", dir.path().toUtf8());
    if (!dir.isValid() || !AppStartup::initServices().ok() || !unlockedVault()) {
        std::fprintf(stderr, "could not prepare a vault\n");
        return 1;
    }
    const QString hiveKey = storeLogin();
    auto engine = std::make_unique<QQmlApplicationEngine>();
    auto window = AppStartup::loadRootView(*engine);
    if (hiveKey.isEmpty() || !window.ok()) {
        std::fprintf(stderr, "could not start the application\n");
        return 1;
    }
    Router::instance().offAllNamed(QStringLiteral("/"));
    if (!QTest::qWaitForWindowExposed(window.value())) {
        std::fprintf(stderr, "the window was never shown\n");
        return 1;
    }
    QTest::qWait(500);

    std::printf("%-28s%6s%10s%12s%10s\n", "case", "runs", "min ms", "median ms", "max ms");
    for (const auto& [name, width] :
         {std::pair{"login, 1280 px (dialog)", 1280}, std::pair{"login, 700 px (page)", 700}}) {
        window.value()->setMinimumSize(QSize(400, 400));
        window.value()->resize(width, 800);
        QTest::qWait(300);
        openOnce(*window.value(), hiveKey); // the first opening compiles what later ones reuse
        std::vector<double> times;
        for (int i = 0; i < runs; ++i) {
            const double ms = openOnce(*window.value(), hiveKey);
            if (ms < 0) {
                std::fprintf(stderr, "the item screen did not open\n");
                return 1;
            }
            times.push_back(ms);
        }
        std::sort(times.begin(), times.end());
        std::printf("%-28s%6d%10.1f%12.1f%10.1f\n", name, runs, times.front(), times[times.size() / 2], times.back());
    }
    // The screens go before the services they read.
    engine.reset();
    AppStartup::shutdown();
    return 0;
}
