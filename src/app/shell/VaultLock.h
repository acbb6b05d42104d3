#pragma once

#include <QObject>

// Locking the vault in one place: the unlocked wallet is forgotten, the box lets go of its decoded items and its key,
// a secret the application put on the clipboard is taken off, and whatever keeps decrypted rows or texts for the
// whole run (the vault browser) is told to let go of them. Where the user is taken afterwards is the caller's choice.
class VaultLock : public QObject {
    Q_OBJECT

public:
    static VaultLock& instance();

    static void lock();

signals:
    // After the wallet was forgotten.
    void locked();

private:
    VaultLock() = default;
};
