/*
 * Passes the welcome screen's requests on: version and link addresses come from the application
 * controller, both ways into a vault are named routes, and the two texts open outside the
 * application through the desktop's URL handler.
 */
#include "WelcomeScreenController.h"

#include "shell/AppController.h"
#include "shell/Router.h"

#include <QDesktopServices>
#include <QUrl>

QString WelcomeScreenController::appVersion() const {
    return AppController::appVersion();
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
