#pragma once

#include "BiometricBackend.h"
#include "BiometricPrompt.h"
#include "common/Console.h"
#include "common/Result.h"

#include <QString>

#include <memory>
#include <optional>

// Keeps the vault password and the seed phrase in the platform's biometric-protected storage where the device can
// check biometrics; everywhere else every operation quietly does nothing and the vault works with typed passwords.
// Values are never logged.
class BiometricUtils {
public:
    static inline const QString passwordEntry = QStringLiteral("biometric_password");
    static inline const QString seedEntry = QStringLiteral("biometric_seed");

    static const Console console;
    // Whether the device can check biometrics; false until init() says otherwise.
    static bool touchFaceIdSupported;

    // Asks the backend once whether the device has biometrics, then logs "init".
    static void init();

    // True only when the platform answers success; logs the answer as a warning.
    static bool canAuthenticate();

    // The prompt texts for opening an entry; title defaults to "Unlock " + the application's name.
    static BiometricPrompt prompt(const QString& title = {});

    // Writes value under name. False when biometrics cannot be used or the storage fails (logged).
    static bool save(const QString& value, const QString& name);

    // The text under name, or none when biometrics cannot be used, the entry is empty, the user declines or the
    // storage fails (logged).
    static std::optional<QString> obtain(const QString& name);

    // Deletes the entry; nothing to do when biometrics cannot be used. A storage failure is returned to the caller.
    static Result<void> remove(const QString& name);

    // The application's name for the prompts (from the general configuration); defaults to the Qt application name.
    static void setAppName(const QString& name);
    static QString appName();

    // Replaces the storage backend; nullptr restores the desktop's NoBiometricBackend.
    static void setBackend(std::unique_ptr<BiometricBackend> backend);
    static BiometricBackend& backend();

private:
    static std::unique_ptr<BiometricBackend> s_backend;
    static QString s_appName;
};
