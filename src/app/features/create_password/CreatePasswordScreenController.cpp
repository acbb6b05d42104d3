#include "CreatePasswordScreenController.h"

#include "box/HiveManager.h"
#include "common/Console.h"
#include "common/Globals.h"
#include "common/ServiceRegistry.h"
#include "keys/WalletService.h"
#include "shared/SecretText.h"
#include "shell/AppController.h"
#include "shell/NotificationsManager.h"
#include "shell/Router.h"
#include "shell/UIUtils.h"
#include "shell/Utils.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace {
const Console console(QStringLiteral("CreatePasswordScreenController"));
}

CreatePasswordScreenController::CreatePasswordScreenController(QObject* parent)
    : ScreenController(parent), m_privateKeyHex(Router::instance().takeParameter(QStringLiteral("privateKeyHex"))) {
    setStatus(Status::Success);
}

QString CreatePasswordScreenController::validated(const QString& text) {
    return Utils::validatePassword(text);
}

void CreatePasswordScreenController::setPassword(const QString& text) {
    if (text == m_password) {
        return;
    }
    m_password = text;
    m_validate = true;
    emit passwordChanged();
    emit confirmationChanged();
}

void CreatePasswordScreenController::setConfirmation(const QString& text) {
    if (text == m_confirmation) {
        return;
    }
    m_confirmation = text;
    m_validate = true;
    emit passwordChanged();
    emit confirmationChanged();
}

void CreatePasswordScreenController::setPasswordHidden(bool hidden) {
    m_passwordHidden = hidden;
    emit hiddenChanged();
}

void CreatePasswordScreenController::setConfirmationHidden(bool hidden) {
    m_confirmationHidden = hidden;
    emit hiddenChanged();
}

void CreatePasswordScreenController::generate() {
    const QString generated = Utils::generatePassword();
    m_password = generated;
    m_confirmation = generated;
    m_passwordHidden = false;
    m_confirmationHidden = false;
    emit passwordChanged();
    emit confirmationChanged();
    emit hiddenChanged();
}

void CreatePasswordScreenController::confirm() {
    (void)confirmAsync();
}

void CreatePasswordScreenController::fail(const QString& step, const QString& error) {
    // The form comes back with the reason, so the user can try again instead of facing an endless spinner.
    console.error(step + error);
    setStatus(Status::Success);
    UIUtils::showError(QStringLiteral("Vault not created"), error);
}

QCoro::Task<bool> CreatePasswordScreenController::confirmAsync() {
    m_validate = true;
    emit passwordChanged();
    emit confirmationChanged();
    if (!validated(m_password).isEmpty() || !validated(m_confirmation).isEmpty()) {
        co_return false;
    }
    if (busy()) {
        console.error(QString::fromUtf8("still busy"));
        co_return false;
    }
    setStatus(Status::Loading);
    if (m_password != m_confirmation) {
        setStatus(Status::Success);
        UIUtils::showError(QString::fromUtf8("Passwords do not match"), QString::fromUtf8("Re-enter your passwords"));
        console.error(QString::fromUtf8("Passwords do not match"));
        co_return false;
    }
    const WalletService* wallets = ServiceRegistry::global().find<WalletService>();
    if (!wallets) {
        fail(QString::fromUtf8("create wallet failed: "), QString::fromUtf8("wallet service missing"));
        co_return false;
    }
    // Sealing the key runs scrypt twice (once to seal, once to prove the file opens again): seconds of a frozen
    // window on a slow machine, so it runs on a worker and the spinner keeps turning.
    struct Sealed {
        QString step; // where it failed
        Result<std::shared_ptr<const Wallet>> wallet;
    };
    QPointer<CreatePasswordScreenController> self{this};
    QFuture<Sealed> sealing = QtConcurrent::run([wallets, keyHex = m_privateKeyHex, password = m_password]() -> Sealed {
        auto wallet = wallets->privateKeyHexToWallet(keyHex, password);
        if (!wallet.ok()) {
            return {QString::fromUtf8("create wallet failed: "), std::move(wallet)};
        }
        if (auto written = wallets->writeWallet(*wallet.value()); !written.ok()) {
            return {QString::fromUtf8("write wallet failed: "),
                    Result<std::shared_ptr<const Wallet>>::fail(written.error())};
        }
        return {QString(), std::move(wallet)};
    });
    Sealed sealed = co_await sealing;
    if (!self) {
        co_return false;
    }
    if (!sealed.wallet.ok()) {
        fail(sealed.step, sealed.wallet.error());
        co_return false;
    }
    Globals::wallet = sealed.wallet.value();
    console.info(QString::fromUtf8("wallet written to: ") + wallets->filePath());
    // Desktop platforms have no biometric secret storage; the password and seed are not stored anywhere else.
    // An imported vault's box may hold a hundred thousand items: it is decoded on a worker as the unlock does.
    auto opened = co_await HiveManager::openBoxesInBackground();
    if (!self) {
        co_return false;
    }
    if (!opened.ok()) {
        fail(QString::fromUtf8("open boxes failed: "), opened.error());
        co_return false;
    }
    UIUtils::reportBoxRecovery();
    // The vault is made: the key and the password it was sealed with are not needed here any more.
    SecretText::wipe(m_privateKeyHex);
    SecretText::wipe(m_password);
    SecretText::wipe(m_confirmation);
    emit passwordChanged();
    emit confirmationChanged();
    setStatus(Status::Success);
    const AppController& app = AppController::instance();
    (void)NotificationsManager::notify(app.shortDescription(), QString::fromUtf8("Welcome to ") + app.name());
    Router::instance().offAllNamed(QString::fromUtf8("/sync_settings"));
    co_return true;
}
