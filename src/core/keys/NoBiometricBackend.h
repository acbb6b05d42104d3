#pragma once

#include "BiometricBackend.h"

// The desktop's backend: no biometric hardware, so it can never authenticate and stores nothing.
class NoBiometricBackend final : public BiometricBackend {
public:
    bool deviceSupportsBiometrics() override { return false; }
    Answer canAuthenticate() override { return Answer::unsupported; }
    Result<std::optional<QString>> read(const QString& name, const BiometricPrompt& prompt) override;
    Result<void> write(const QString& name, const QString& value, const BiometricPrompt& prompt) override;
    Result<void> remove(const QString& name, const BiometricPrompt& prompt) override;
};
