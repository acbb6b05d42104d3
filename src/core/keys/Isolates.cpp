/*
 * Opens a wallet file on a thread of Qt's global pool, with the path and password held by the task
 * itself, and delivers the result through a future.
 */
#include "Isolates.h"

#include "Keystore.h"

#include <QtConcurrent/QtConcurrentRun>

QFuture<Result<std::shared_ptr<const Wallet>>> Isolates::loadWallet(QString filePath, QString password) {
    using R = Result<std::shared_ptr<const Wallet>>;
    return QtConcurrent::run([filePath = std::move(filePath), password = std::move(password)]() -> R {
        auto wallet = Keystore::readFile(filePath, password);
        if (!wallet) {
            return R(wallet.failure());
        }
        return std::make_shared<const Wallet>(std::move(wallet).value());
    });
}
