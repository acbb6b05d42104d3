#pragma once

#include <QString>

// The texts a platform shows when it asks for biometric authentication to open a storage entry.
struct BiometricPrompt {
    QString title;          // iOS/macOS title when saving, Android title
    QString accessTitle;    // iOS/macOS title when reading
    QString subtitle;       // Android
    QString description;    // Android
    QString negativeButton; // Android
    bool confirmationRequired = true;
};
