#pragma once

#include "common/TransferLimits.h"
#include "ipfs/IpfsRecords.h"

#include <QCoroTask>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <chrono>
#include <optional>

class QNetworkAccessManager;

// One query parameter of a node command; a null value means the parameter is declared but not sent.
struct IpfsParameter {
    QString name;
    QVariant value;
};
using IpfsParameters = QList<IpfsParameter>;

// A local file sent as the one part of a multipart form.
struct IpfsUpload {
    QString fieldName = QStringLiteral("data");
    QString fileName;
    QString localPath;
};

// A node's answer with a success status.
struct IpfsResponse {
    int status = 0;
    // "application/json" for "application/json; charset=utf-8": lower case, without parameters.
    QByteArray mediaType;
    QByteArray body;

    bool isJson() const { return mediaType == "application/json"; }
};

// The address of a node's RPC interface (version 0) and the one routine that sends its commands. Every failure
// comes back as an IpfsErrorResponse: transport failures (a request that broke the transfer limits among them,
// "Null response: too slow: ...") as Type "local" with a Message that begins "Null response: ", the node's JSON error
// record as it is, any other error answer as its text with the HTTP status.
//
// The client holds no state between requests; a request copies what it needs when it starts, so the client may
// change (init) or go while requests run. The network manager must outlive them.
class IPFSClient {
public:
    static inline const QString kDefaultScheme = QStringLiteral("http");
    static inline const QString kDefaultHost = QStringLiteral("127.0.0.1");
    static constexpr int kDefaultPort = 5001;
    // Bodies of answers other than a file being read: listings, records and error texts are far smaller.
    static constexpr qint64 kMaxAnswerBytes = qint64(8) << 20;
    // The largest file an upload sends: a vault archive of 100,000 items is about a tenth of it.
    static constexpr qint64 kMaxUploadBytes = qint64(256) << 20;

    explicit IPFSClient(QNetworkAccessManager* network);

    QString scheme = kDefaultScheme;
    QString host = kDefaultHost;
    int port = kDefaultPort;
    int version = 0;

    // Replaces host, port and scheme; the API version goes back to 0.
    void init(const QString& host, int port, const QString& scheme);
    // "http://127.0.0.1:5001".
    QString baseUrl() const;
    // baseUrl + "/api/v0".
    QString apiUrl() const;

    // The longest a request may go without progress, sending or receiving; 20 seconds unless changed.
    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }
    std::chrono::milliseconds timeout() const { return m_timeout; }
    // How long a request may take as a whole, however steadily the node trickles; TransferLimits' own unless changed.
    void setLimits(const TransferLimits& limits) { m_limits = limits; }
    const TransferLimits& limits() const { return m_limits; }

    // The POST address of a command: the parameters with a value, in order, each URL-encoded, so no value can
    // add a parameter or change the path. "source" and "destination" go first as the two "arg" values of a copy.
    QUrl commandUrl(const QString& command, const IpfsParameters& parameters) const;

    QCoro::Task<IpfsResult<IpfsResponse>> request(QString command, IpfsParameters parameters,
                                                  std::optional<IpfsUpload> data = std::nullopt);
    // As request, with a success body written to filePath as it arrives (through a temporary file that replaces
    // filePath only once the whole body is there) and refused once it passes maxBytes. Returns the bytes written.
    QCoro::Task<IpfsResult<qint64>> download(QString command, IpfsParameters parameters, QString filePath,
                                             qint64 maxBytes);

private:
    QNetworkAccessManager* m_network;
    std::chrono::milliseconds m_timeout{20000};
    TransferLimits m_limits;
};
