/*
 * Backs the small helpers that QML screens and C++ code share through one process-wide object. The
 * checks turn an optional error message into plain text, so QML sees an empty string when the
 * input is acceptable. Copying puts text on the clipboard and then shows a notice. Opening a route
 * reads the window width stored in the object to choose between a page and a dialog.
 */
#include "Utils.h"

#include "ClipboardGuard.h"
#include "Icons.h"
#include "Router.h"
#include "UIUtils.h"
#include "common/PasswordRules.h"
#include "common/RelativeTime.h"
#include "common/SafeNames.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QUrl>
#include <botan/system_rng.h>

#include <cmath>

Utils& Utils::instance() {
    // Created on first use and not deleted by this code, so the object C++ callers and QML share
    // stays valid through shutdown.
    static Utils* utils = new Utils();
    return *utils;
}

Utils* Utils::create(QQmlEngine*, QJSEngine*) {
    Utils* utils = &instance();
    // A singleton returned by a create() function would otherwise belong to the QML engine, which
    // would delete the object that instance() still hands out.
    QQmlEngine::setObjectOwnership(utils, QQmlEngine::CppOwnership);
    return utils;
}

void Utils::setWindowWidth(qreal width) {
    // A repeated width emits nothing, so bindings on windowWidth are not evaluated again for no
    // change.
    if (width == m_windowWidth) {
        return;
    }
    m_windowWidth = width;
    emit windowWidthChanged();
}

QString Utils::validatePassword(const QString& password) {
    return PasswordRules::validate(password).value_or(QString());
}

const QString& Utils::passwordAlphabet() {
    // 83 positions: the blanks and the doubled "@" are part of it and are drawn more often.
    static const QString alphabet = QStringLiteral(" abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ ") +
                                    QStringLiteral(" 0123456789 ") + QStringLiteral(" @#%^*>$@?/[]=+ ");
    return alphabet;
}

QString Utils::generatePassword() {
    const QString& alphabet = passwordAlphabet();
    const auto size = static_cast<uint32_t>(alphabet.size());
    // Rejection sampling keeps every position equally likely.
    const uint32_t limit = UINT32_MAX - (UINT32_MAX % size);
    Botan::System_RNG rng;
    QString password;
    while (password.size() < kGeneratedPasswordLength) {
        uint32_t value = 0;
        rng.randomize(reinterpret_cast<uint8_t*>(&value), sizeof(value));
        // With 83 positions, UINT32_MAX % 83 is 76 and the limit is 4294967219, an exact multiple
        // of 83. The 77 values from the limit upwards are drawn again; keeping them would favour
        // the first positions of the alphabet.
        if (value < limit) {
            password.append(alphabet.at(qsizetype(value % size)));
        }
    }
    return password;
}

namespace {
const QString kCopiedTitle = QStringLiteral("Copied");
constexpr int kCopiedSeconds = 4;
} // namespace

void Utils::copyToClipboard(const QString& text) {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->setText(text);
    }
    UIUtils::showSnackBar(kCopiedTitle, ClipboardGuard::kCopiedMessage, Icons::copy(), kCopiedSeconds);
}

void Utils::copySecret(const QString& text) {
    ClipboardGuard& guard = ClipboardGuard::instance();
    guard.copySecret(text);
    // Asked after the copy, because only then does the guard know whether a clearing is pending.
    // Without one there is nothing to count down, and the plain notice is shown.
    if (guard.secondsLeft() > 0) {
        UIUtils::showClipboardCountdown(kCopiedTitle, Icons::copy());
        return;
    }
    UIUtils::showSnackBar(kCopiedTitle, ClipboardGuard::kCopiedMessage, Icons::copy(), kCopiedSeconds);
}

QCoro::Task<QVariant> Utils::adaptiveRouteOpen(const QString& name, const QString& method,
                                               const QVariantMap& parameters) {
    Router& router = Router::instance();
    if (!isWide(instance().windowWidth()) && method == QStringLiteral("toNamed")) {
        return router.toNamedForResult(name, parameters);
    }
    if (!isWide(instance().windowWidth()) && method == QStringLiteral("offAndToNamed")) {
        router.offAndToNamed(name, parameters);
        // A replaced route yields no result to wait for, so the caller gets a task completing with
        // an empty QVariant. The lambda captures nothing, so its coroutine does not depend on the
        // temporary closure.
        return []() -> QCoro::Task<QVariant> { co_return QVariant(); }();
    }
    const bool note = parameters.value(QStringLiteral("category")).toString() == QStringLiteral("note");
    return router.openDialog(name, parameters, note ? 800 : 600, note ? 1100 : 900);
}

void Utils::openRoute(const QString& name, const QString& method, const QVariantMap& parameters) {
    // Fire and forget: QML callers do not wait for the route's result.
    (void)adaptiveRouteOpen(name, method, parameters);
}

QString Utils::timeAgo(const QDateTime& time) {
    return RelativeTime::ago(time);
}

QString Utils::validateFolderName(const QString& name) {
    return SafeNames::validateFolderName(name).value_or(QString());
}

QString Utils::validateUri(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    const bool exact = url.isValid() && !url.scheme().isEmpty() && !url.host().isEmpty() && url.port() != -1 &&
                       url.path().isEmpty() && !url.hasQuery() && !url.hasFragment() && url.userInfo().isEmpty() &&
                       text == text.trimmed();
    return exact ? QString() : QStringLiteral("Invalid Server URL");
}
