#pragma once

#include "common/Result.h"
#include "config/ConfigS3.h"

#include <QCoroTask>

#include <QString>

// The storage secret in the desktop's Secret Service (GNOME Keyring, KWallet) through QtKeychain, so the settings
// file need not hold it. Every call gives up after a bound, so a keyring that waits for a prompt nobody answers
// never holds up a sync for ever: the caller then keeps the secret in the file as before.
namespace S3SecretStore {

// The keyring entry of the settings' key at their endpoint and bucket.
QString entryName(const ConfigS3& config);

// Stores config.secret; fails when no Secret Service takes it.
QCoro::Task<Result<void>> store(ConfigS3 config);
// The secret stored for these settings.
QCoro::Task<Result<QString>> read(ConfigS3 config);
// Removes the entry; an entry that does not exist is not an error.
QCoro::Task<Result<void>> remove(ConfigS3 config);

} // namespace S3SecretStore
