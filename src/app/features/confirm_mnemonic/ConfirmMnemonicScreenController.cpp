/*
 * Compares the retyped phrase with the one passed along as a route parameter, and on a match
 * derives the private key and hands it to the password screen. Every failure returns early and
 * leaves the user on this screen.
 */
#include "ConfirmMnemonicScreenController.h"

#include "common/Console.h"
#include "common/ServiceRegistry.h"
#include "keys/WalletService.h"
#include "shared/SeedPhrase.h"
#include "shell/Router.h"
#include "shell/UIUtils.h"

namespace {
const Console console(QStringLiteral("ConfirmMnemonicScreenController"));
}

ConfirmMnemonicScreenController::ConfirmMnemonicScreenController(QObject* parent)
    : ScreenController(parent), m_expected(Router::instance().takeParameter(QStringLiteral("mnemonic"))) {}

void ConfirmMnemonicScreenController::setText(const QString& text) {
    QString cleaned = text;
    cleaned.remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
    // m_touched lets the first call through even when the text is empty and so equals m_text; from
    // then on seedError reports on the field.
    if (cleaned == m_text && m_touched) {
        return;
    }
    m_text = cleaned;
    m_touched = true;
    emit textChanged();
}

QString ConfirmMnemonicScreenController::seedError() const {
    return m_touched ? SeedPhrase::error(m_text, true) : QString();
}

void ConfirmMnemonicScreenController::continuePressed() {
    // Checked before the comparison, so an empty field can never match an empty expected phrase.
    if (m_text.isEmpty()) {
        console.error(QStringLiteral("invalid mnemonic"));
        return;
    }
    // Exact comparison: case and blanks count.
    if (m_text != m_expected) {
        UIUtils::showError(QStringLiteral("Incorrect Mnemonic Phrase"),
                           QStringLiteral("Please re-enter your backed up mnemonic seed phrase"));
        return;
    }
    const WalletService* wallets = ServiceRegistry::global().find<WalletService>();
    // A missing service becomes a failed result, so both failures share the one error path below.
    auto key = wallets ? wallets->mnemonicToPrivateKeyHex(m_text)
                       : Result<QString>::fail(QStringLiteral("wallet service missing"));
    if (!key.ok()) {
        console.error(QStringLiteral("key derivation failed: ") + key.error());
        setStatus(Status::Error, key.error());
        return;
    }
    Router::instance().offAllNamed(QStringLiteral("/create_password"),
                                   {{QStringLiteral("privateKeyHex"), key.value()}});
}
