#pragma once

#include "Wallet.h"
#include "common/Result.h"

#include <QFuture>
#include <QString>

#include <memory>

// Work that runs off the user-interface thread in a worker that shares nothing with it: texts in, values out.
class Isolates {
public:
    // Reads and opens the wallet file with the password in a pool thread (the scrypt derivation takes tens of
    // milliseconds). The future yields the wallet, or a failure for a missing, damaged or wrongly unlocked file.
    static QFuture<Result<std::shared_ptr<const Wallet>>> loadWallet(QString filePath, QString password);
};
