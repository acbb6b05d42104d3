#pragma once

#include "common/Result.h"
#include "common/TransferLimits.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QString>

class QNetworkAccessManager;

// The online range service of Pwned Passwords (k-anonymity): GET {base}/range/{5 hex digits} answers the suffixes of
// every hash in that range with their counts. Only the prefix leaves the machine; the padding the request asks for
// (entries of count 0) hides even how many hashes the range holds.
class PwnedRangeClient {
public:
    // A padded range holds about a thousand lines of 40 bytes; anything far beyond is not an answer to trust.
    static constexpr qint64 kMaxReplyBytes = 2 * 1024 * 1024;

    // base: the service's address, "https://api.pwnedpasswords.com" or a stand-in's.
    PwnedRangeClient(QNetworkAccessManager* network, QString base);

    // The range's hashes that were seen (count above 0), by their 35 upper-case hex digits after the prefix.
    // prefix: exactly 5 hex digits, else refused before anything is sent.
    QCoro::Task<Result<QHash<QByteArray, quint64>>> range(QByteArray prefix);

    const QString& base() const { return m_base; }
    // Each request as a whole; a range is small, so a minute is plenty even on a poor connection.
    TransferLimits limits{std::chrono::milliseconds(60'000), 1024, std::chrono::milliseconds(20'000)};

private:
    QNetworkAccessManager* m_network;
    QString m_base;
};
