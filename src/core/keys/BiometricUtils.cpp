/*
 * Stands between the application and a replaceable biometric storage backend. Saving, reading and
 * removing an entry each ask canAuthenticate() first and reach the storage only on success,
 * passing along prompt texts built from the application's name. Backend and name are static, so
 * the whole process shares them.
 */
#include "BiometricUtils.h"

#include "NoBiometricBackend.h"

#include <QCoreApplication>

const Console BiometricUtils::console(QStringLiteral("BiometricUtils"));
bool BiometricUtils::touchFaceIdSupported = false;
std::unique_ptr<BiometricBackend> BiometricUtils::s_backend;
QString BiometricUtils::s_appName;

namespace {
const QString storageError = QStringLiteral("biometric storage error: ");

// "orvi" -> "Orvi", "ORVI" -> "Orvi": first letter upper case, every other letter lower case.
QString capitalised(const QString& text) {
    return text.isEmpty() ? text : text.left(1).toUpper() + text.mid(1).toLower();
}
} // namespace

void BiometricUtils::init() {
    // The answer is kept, so a backend set later does not change it until init() runs again.
    touchFaceIdSupported = backend().deviceSupportsBiometrics();
    console.info(QStringLiteral("init"));
}

bool BiometricUtils::canAuthenticate() {
    const BiometricBackend::Answer answer = backend().canAuthenticate();
    console.warning(QStringLiteral("biometric: ") + BiometricBackend::answerName(answer));
    return answer == BiometricBackend::Answer::success;
}

BiometricPrompt BiometricUtils::prompt(const QString& title) {
    const QString name = appName();
    const QString access = QStringLiteral("securely access ") + name;
    BiometricPrompt prompt;
    // For the name "ORVI" the default title is "Unlock ORVI", but the description becomes
    // "Securely access orvi", since capitalised() lowers everything after the first letter.
    prompt.title = title.isEmpty() ? QStringLiteral("Unlock ") + name : title;
    prompt.accessTitle = access;
    prompt.subtitle = name + QStringLiteral(" Vault");
    prompt.description = capitalised(access);
    prompt.negativeButton = QStringLiteral("Cancel");
    prompt.confirmationRequired = true;
    return prompt;
}

bool BiometricUtils::save(const QString& value, const QString& name) {
    if (!canAuthenticate()) {
        return false;
    }
    const Result<void> written = backend().write(name, value, prompt(QStringLiteral("Secure ") + appName()));
    if (!written) {
        console.error(storageError + written.error());
        return false;
    }
    return true;
}

std::optional<QString> BiometricUtils::obtain(const QString& name) {
    if (!canAuthenticate()) {
        return std::nullopt;
    }
    // Not const, so the text can be moved out below.
    Result<std::optional<QString>> read = backend().read(name, prompt());
    if (!read) {
        console.error(storageError + read.error());
        return std::nullopt;
    }
    std::optional<QString> value = std::move(read).value();
    // A stored empty text is treated like a missing entry.
    if (value && value->isEmpty()) {
        return std::nullopt;
    }
    return value;
}

Result<void> BiometricUtils::remove(const QString& name) {
    if (!canAuthenticate()) {
        // Success here means nothing was attempted; an existing entry stays in the storage.
        return Result<void>::success();
    }
    return backend().remove(name, prompt());
}

void BiometricUtils::setAppName(const QString& name) {
    s_appName = name;
}

QString BiometricUtils::appName() {
    return s_appName.isEmpty() ? QCoreApplication::applicationName() : s_appName;
}

void BiometricUtils::setBackend(std::unique_ptr<BiometricBackend> backend) {
    // Destroys the previous backend, so references obtained earlier from backend() become invalid.
    s_backend = std::move(backend);
}

BiometricBackend& BiometricUtils::backend() {
    // Created on first use, which also covers a reset to nullptr, so the dereference below always
    // has an object.
    if (!s_backend) {
        s_backend = std::make_unique<NoBiometricBackend>();
    }
    return *s_backend;
}
