/*
 * Implements a biometric store that holds nothing: reading, writing and removing ignore their
 * arguments and fail with one shared message. It also turns the base class's answer values into
 * their text names.
 */
#include "NoBiometricBackend.h"

namespace {
const QString unavailable = QStringLiteral("biometric storage is not available on this device");
}

QString BiometricBackend::answerName(Answer answer) {
    switch (answer) {
    case Answer::success:
        return QStringLiteral("success");
    case Answer::errorHwUnavailable:
        return QStringLiteral("errorHwUnavailable");
    case Answer::errorNoBiometricEnrolled:
        return QStringLiteral("errorNoBiometricEnrolled");
    case Answer::errorNoHardware:
        return QStringLiteral("errorNoHardware");
    case Answer::errorStatusUnknown:
        return QStringLiteral("errorStatusUnknown");
    case Answer::unsupported:
        return QStringLiteral("unsupported");
    }
    // Reached when no case above matches, so that every value still gets a name.
    return QStringLiteral("errorStatusUnknown");
}

Result<std::optional<QString>> NoBiometricBackend::read(const QString&, const BiometricPrompt&) {
    // Fails instead of succeeding with an empty optional, so a missing store cannot look like a
    // read that found nothing.
    return Result<std::optional<QString>>::fail(unavailable);
}

Result<void> NoBiometricBackend::write(const QString&, const QString&, const BiometricPrompt&) {
    return Result<void>::fail(unavailable);
}

Result<void> NoBiometricBackend::remove(const QString&, const BiometricPrompt&) {
    return Result<void>::fail(unavailable);
}
