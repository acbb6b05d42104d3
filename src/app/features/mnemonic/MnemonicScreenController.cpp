/*
 * Holds a generated phrase and a typed one, and hands the one the mode selects to the verification
 * route. The constructor generates at once, so words() has its answer as soon as the object
 * exists, unless generation failed. Typed text is judged only once it counts as touched, so a
 * fresh field shows no error.
 */
#include "MnemonicScreenController.h"

#include "common/Console.h"
#include "keys/Bip39.h"
#include "shell/Router.h"
#include "shell/UIUtils.h"
#include "shell/Utils.h"

namespace {
const Console console(QStringLiteral("MnemonicScreenController"));
}

MnemonicScreenController::MnemonicScreenController(QObject* parent) : ScreenController(parent) {
    generate();
}

void MnemonicScreenController::setBackedUp(bool value) {
    if (value == m_backedUp) {
        return;
    }
    m_backedUp = value;
    emit checksChanged();
}

void MnemonicScreenController::setWrittenDown(bool value) {
    if (value == m_writtenDown) {
        return;
    }
    m_writtenDown = value;
    emit checksChanged();
}

void MnemonicScreenController::setMode(Mode mode) {
    if (mode == m_mode) {
        return;
    }
    m_mode = mode;
    // The card is built again with its empty initial text whenever the mode changes.
    m_seedText.clear();
    m_seedTouched = false;
    emit seedTextChanged();
    emit modeChanged();
}

void MnemonicScreenController::setSeedText(const QString& text) {
    QString cleaned = text;
    cleaned.remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
    // The touched flag lets the first edit through even when the text is unchanged: "" set on a
    // fresh field marks it touched and emits, a second "" returns here.
    if (cleaned == m_seedText && m_seedTouched) {
        return;
    }
    m_seedText = cleaned;
    m_seedTouched = true;
    emit seedTextChanged();
}

void MnemonicScreenController::generate() {
    auto phrase = Bip39::generate();
    // On failure the phrase held before stays in place and phraseChanged is not emitted.
    if (!phrase.ok()) {
        console.error(QStringLiteral("generate failed: ") + phrase.error());
        setStatus(Status::Error, phrase.error());
        return;
    }
    m_phrase = phrase.value();
    emit phraseChanged();
}

void MnemonicScreenController::reveal() {
    if (m_revealIndex == 1) {
        return;
    }
    m_revealIndex = 1;
    emit revealIndexChanged();
}

void MnemonicScreenController::copyPhrase() {
    Utils::copySecret(m_phrase);
}

void MnemonicScreenController::continuePressed() {
    QString phrase = m_phrase;
    if (m_mode == Mode::Restore) {
        // Continuing counts as touching the field, so seedError() gives its reason even if nothing
        // was typed.
        m_seedTouched = true;
        emit seedTextChanged();
        if (!SeedPhrase::error(m_seedText, true).isEmpty()) {
            return;
        }
        phrase = m_seedText;
    }
    Router::instance().toNamed(QStringLiteral("/verify_mnemonic"), {{QStringLiteral("mnemonic"), phrase}});
}
