#include "WelcomeScreenController.h"

#include "shell/AppController.h"
#include "shell/Router.h"

#include <QDesktopServices>
#include <QUrl>

namespace {
// Desktop builds carry no separate build number; the first build of each version is 1.
constexpr const char* kBuildNumber = "1";
} // namespace

QString WelcomeScreenController::appVersion() const {
    return QStringLiteral(ORVI_VERSION "+") + QString::fromLatin1(kBuildNumber);
}

void WelcomeScreenController::createVault() {
    Router::instance().toNamed(QStringLiteral("/mnemonic"));
}

void WelcomeScreenController::importVault() {
    Router::instance().toNamed(QStringLiteral("/import"));
}

void WelcomeScreenController::openTerms() {
    QDesktopServices::openUrl(QUrl(AppController::instance().termsUrl()));
}

void WelcomeScreenController::openPrivacy() {
    QDesktopServices::openUrl(QUrl(AppController::instance().privacyUrl()));
}
