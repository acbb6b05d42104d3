#include "UnlockScreenController.h"

#include "archive/VaultSwap.h"
#include "archive/VaultUpkeep.h"
#include "box/Box.h"
#include "box/HiveManager.h"
#include "box/VaultReset.h"
#include "common/Console.h"
#include "common/Globals.h"
#include "common/ServiceRegistry.h"
#include "keys/Isolates.h"
#include "keys/WalletService.h"
#include "settings/PersistenceService.h"
#include "shared/SecretText.h"
#include "shell/Router.h"
#include "shell/UIUtils.h"
#include "shell/Utils.h"

#include <QPointer>
#include <qcoro/qcorofuture.h>

namespace {
const Console console(QStringLiteral("UnlockScreenController"));
}

UnlockScreenController::UnlockScreenController(QObject* parent)
    : ScreenController(parent),
      m_passwordPrompt(Router::instance().parameter(QStringLiteral("mode")) == kPasswordPromptMode) {
    if (const auto* settings = ServiceRegistry::global().find<PersistenceService>()) {
        m_attemptsLeft = settings->unlockAttempts.get();
    }
    setStatus(Status::Success);
}

void UnlockScreenController::setPassword(const QString& text) {
    if (text == m_password) {
        return;
    }
    m_password = text;
    m_touched = true;
    emit passwordChanged();
}

QString UnlockScreenController::passwordError() const {
    return m_touched && !m_password.isEmpty() ? Utils::validatePassword(m_password) : QString();
}

void UnlockScreenController::setPasswordHidden(bool hidden) {
    m_passwordHidden = hidden;
    emit passwordHiddenChanged();
}

void UnlockScreenController::forgetPassword() {
    SecretText::wipe(m_password);
    m_touched = false;
    emit passwordChanged();
}

void UnlockScreenController::unlock() {
    (void)unlockAsync();
}

void UnlockScreenController::cancel() {
    if (m_passwordPrompt) {
        Router::instance().back();
    }
}

QCoro::Task<void> UnlockScreenController::unlockAsync() {
    if (busy()) {
        console.error(QString::fromUtf8("still busy"));
        co_return;
    }
    setStatus(Status::Loading);
    // A replacement of the vault a crash interrupted is finished first, so the password meets the wallet and box
    // that belong together.
    if (!m_passwordPrompt) {
        auto tidied = VaultUpkeep::beforeChanges();
        if (!tidied.ok()) {
            setStatus(Status::Error, tidied.error());
            co_return;
        }
    }
    const WalletService* wallets = ServiceRegistry::global().find<WalletService>();
    const QString filePath = wallets ? wallets->filePath() : QString();
    QPointer<UnlockScreenController> self{this};
    auto loaded = co_await Isolates::loadWallet(filePath, m_password);
    if (!self) {
        co_return;
    }
    // Whatever the outcome, the password has done its work: neither the controller nor the field keeps it.
    forgetPassword();
    if (!loaded.ok()) {
        co_await onWrongPassword(loaded.error());
        co_return;
    }
    Globals::wallet = loaded.value();
    if (m_passwordPrompt) {
        Router::instance().back(true);
        co_return;
    }
    // Decoding a large box takes longer than a frame: the spinner keeps turning meanwhile.
    auto opened = co_await HiveManager::openBoxesInBackground();
    if (!self) {
        co_return;
    }
    if (!opened.ok()) {
        // The vault key is right but the box would not open: tell the user rather than spin for ever.
        console.error(QString::fromUtf8("open boxes failed: ") + opened.error());
        Globals::wallet.reset();
        setStatus(Status::Error,
                  opened.error() == Box::wrongKeyMessage() ? VaultSwap::mismatchMessage() : opened.error());
        co_return;
    }
    UIUtils::reportBoxRecovery();
    setStatus(Status::Success);
    Router::instance().offAllNamed(QString::fromUtf8("/"));
}

QCoro::Task<void> UnlockScreenController::onWrongPassword(QString error) {
    // The library's message says nothing about the password itself.
    console.error(QString::fromUtf8("load wallet failed: ") + error);
    setStatus(Status::Success);
    if (!m_passwordPrompt) {
        --m_attemptsLeft;
        emit attemptsLeftChanged();
        if (m_attemptsLeft < 1) {
            if (auto reset = VaultReset::reset(); !reset.ok()) {
                console.error(QString::fromUtf8("reset failed: ") + reset.error());
            }
            Router::instance().offAllNamed(QString::fromUtf8("/"));
            co_return;
        }
    }
    UIUtils::showError(QString::fromUtf8("Incorrect password"), QString::fromUtf8("Please enter your vault password"));
}
