#include "Utils.h"

#include "Router.h"
#include "UIUtils.h"
#include "common/PasswordRules.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHash>
#include <botan/system_rng.h>

#include <cmath>

Utils& Utils::instance() {
    static Utils* utils = new Utils();
    return *utils;
}

Utils* Utils::create(QQmlEngine*, QJSEngine*) {
    Utils* utils = &instance();
    QQmlEngine::setObjectOwnership(utils, QQmlEngine::CppOwnership);
    return utils;
}

void Utils::setWindowWidth(qreal width) {
    if (width == m_windowWidth) {
        return;
    }
    m_windowWidth = width;
    emit windowWidthChanged();
}

QString Utils::categoryIcon(const QString& category) {
    static const QHash<QString, char16_t> glyphs = {
        {QStringLiteral("cryptoWallet"), 0xf555},
        {QStringLiteral("login"), 0xf108},
        {QStringLiteral("password"), 0xf577},
        {QStringLiteral("identity"), 0xf2c1},
        {QStringLiteral("note"), 0xf249},
        {QStringLiteral("cashCard"), 0xf09d},
        {QStringLiteral("bankAccount"), 0xf66f},
        {QStringLiteral("medicalRecord"), 0xf477},
        {QStringLiteral("passport"), 0xf5ab},
        {QStringLiteral("server"), 0xf233},
        {QStringLiteral("softwareLicense"), 0xf5fc},
        {QStringLiteral("apiCredential"), 0xf538},
        {QStringLiteral("database"), 0xf1c0},
        {QStringLiteral("driversLicense"), 0xf1b9},
        {QStringLiteral("email"), 0xf0e0},
        {QStringLiteral("membership"), 0xf2c2},
        {QStringLiteral("outdoorLicense"), 0xf70c},
        {QStringLiteral("rewardsProgram"), 0xf559},
        {QStringLiteral("socialSecurity"), 0xf0d6},
        {QStringLiteral("wirelessRouter"), 0xf1eb},
        {QStringLiteral("encryption"), 0xf084},
    };
    constexpr char16_t kUnknown = 0xf06a;
    return QString(QChar(glyphs.value(category, kUnknown)));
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
        if (value < limit) {
            password.append(alphabet.at(qsizetype(value % size)));
        }
    }
    return password;
}

void Utils::copyToClipboard(const QString& text) {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->setText(text);
    }
    UIUtils::showSnackBar(QStringLiteral("Copied"), QStringLiteral("Successfully copied to clipboard"),
                          QStringLiteral("\uf0c5"), 4);
}

QCoro::Task<QVariant> Utils::adaptiveRouteOpen(const QString& name, const QString& method,
                                               const QVariantMap& parameters) {
    Router& router = Router::instance();
    if (!isWide(instance().windowWidth()) && method == QStringLiteral("toNamed")) {
        return router.toNamedForResult(name, parameters);
    }
    if (!isWide(instance().windowWidth()) && method == QStringLiteral("offAndToNamed")) {
        router.offAndToNamed(name, parameters);
        return []() -> QCoro::Task<QVariant> { co_return QVariant(); }();
    }
    const bool note = parameters.value(QStringLiteral("category")).toString() == QStringLiteral("note");
    return router.openDialog(name, parameters, note ? 800 : 600, note ? 1100 : 900);
}

void Utils::openRoute(const QString& name, const QString& method, const QVariantMap& parameters) {
    // Fire and forget: QML callers do not wait for the route's result.
    (void)adaptiveRouteOpen(name, method, parameters);
}
