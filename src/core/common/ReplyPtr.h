#pragma once

#include <QNetworkReply>

#include <memory>

// Replies belong to the operation that sent them. Deleted later, because the last owner lets go while the reply
// is still delivering its finished() signal; aborted first, so a dropped operation stops its transfer.
struct ReplyDeleter {
    void operator()(QNetworkReply* reply) const {
        reply->disconnect();
        if (reply->isRunning()) {
            reply->abort();
        }
        reply->deleteLater();
    }
};
using ReplyPtr = std::unique_ptr<QNetworkReply, ReplyDeleter>;
