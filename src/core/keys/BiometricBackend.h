#pragma once

#include "BiometricPrompt.h"
#include "common/Result.h"

#include <QString>

#include <optional>

// The platform's biometric-protected secure storage: can it authenticate, and read, write or remove a text entry.
// Replaceable, so a platform port or a test can supply its own.
class BiometricBackend {
public:
    // The platform's answer to "can biometrics be used now?"; only success allows storage.
    enum class Answer {
        success,
        errorHwUnavailable,
        errorNoBiometricEnrolled,
        errorNoHardware,
        errorStatusUnknown,
        unsupported
    };

    virtual ~BiometricBackend() = default;

    // Whether the device has biometric hardware at all (decides whether the unlock screen offers it).
    virtual bool deviceSupportsBiometrics() = 0;
    virtual Answer canAuthenticate() = 0;
    // The stored text, or none when the entry is empty or the user declined.
    virtual Result<std::optional<QString>> read(const QString& name, const BiometricPrompt& prompt) = 0;
    virtual Result<void> write(const QString& name, const QString& value, const BiometricPrompt& prompt) = 0;
    virtual Result<void> remove(const QString& name, const BiometricPrompt& prompt) = 0;

    static QString answerName(Answer answer);
};
