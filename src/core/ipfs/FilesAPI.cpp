/*
 * Wraps the node's "files/..." commands as coroutines. Each method builds a parameter list, awaits
 * the shared client, and converts the answer: asText() for plain bodies, asRecord() for JSON ones,
 * while readToFile() returns the result of the download directly. Failures of the client are
 * passed on as they came. Arguments are taken by value so that they live in the coroutine's frame;
 * references could dangle once the caller goes on while a request is pending.
 */
#include "ipfs/FilesAPI.h"

namespace {

// An invalid QVariant marks an option that is listed but not given a value, which keeps it
// distinct from an explicit false or 0.
const QVariant none;

IpfsResult<QString> asText(IpfsResult<IpfsResponse> answer) {
    if (!answer) {
        return answer.error();
    }
    // Bytes that are not valid UTF-8 are replaced during decoding, so the original content cannot
    // be recovered from this text.
    return QString::fromUtf8(answer.value().body);
}

template <typename Record> IpfsResult<Record> asRecord(IpfsResult<IpfsResponse> answer, const char* what) {
    if (!answer) {
        return answer.error();
    }
    const QByteArray& body = answer.value().body;
    // Parsing without exceptions gives a discarded value for a body that is not JSON. It is not
    // tested here, so each Record::fromJson() has to turn it down by returning an empty optional.
    const auto json = nlohmann::json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
    if (auto record = Record::fromJson(json)) {
        return std::move(*record);
    }
    // For ls() the message reads "Error: the node's answer is not a listing record". The request
    // itself succeeded in this case; only its body was unusable.
    return IpfsErrorResponse{QStringLiteral("Error: the node's answer is not a %1 record").arg(QLatin1String(what)), 0,
                             IpfsErrorResponse::kUnknown};
}

} // namespace

QCoro::Task<IpfsResult<QString>> FilesAPI::write(QString path, QString fileName, QString localFile) {
    // "create" makes the file when it is missing, and "truncate" drops the old content first, so
    // writing 3 bytes over a 10-byte file leaves 3 and no old tail. "parents" has no value, so
    // missing folders are not asked for; mkdir() can make them beforehand.
    IpfsParameters parameters{{QStringLiteral("arg"), path},        {QStringLiteral("offset"), none},
                              {QStringLiteral("create"), true},     {QStringLiteral("parents"), none},
                              {QStringLiteral("truncate"), true},   {QStringLiteral("count"), none},
                              {QStringLiteral("raw-leaves"), none}, {QStringLiteral("cid-version"), none}};
    // Named rather than a temporary in the co_await expression: GCC 12 destroys such temporaries twice.
    std::optional<IpfsUpload> upload(IpfsUpload{QStringLiteral("data"), fileName, localFile});
    auto answer = co_await m_client->request(QStringLiteral("files/write"), parameters, std::move(upload));
    co_return asText(std::move(answer));
}

// Meant for text, since the body passes through asText(). Binary content belongs in readToFile(),
// which does no decoding.
QCoro::Task<IpfsResult<QString>> FilesAPI::read(QString path) {
    IpfsParameters parameters{
        {QStringLiteral("arg"), path}, {QStringLiteral("offset"), none}, {QStringLiteral("count"), none}};
    co_return asText(co_await m_client->request(QStringLiteral("files/read"), parameters));
}

QCoro::Task<IpfsResult<qint64>> FilesAPI::readToFile(QString path, QString localFile, qint64 maxBytes) {
    IpfsParameters parameters{{QStringLiteral("arg"), path}};
    // The client's download already yields the result type of this method, so no conversion
    // follows, and maxBytes is handed on unchecked.
    co_return co_await m_client->download(QStringLiteral("files/read"), parameters, localFile, maxBytes);
}

QCoro::Task<IpfsResult<QString>> FilesAPI::mkdir(QString path) {
    // With "parents" true, missing folders along the path are made too, and a folder that already
    // exists is not an error.
    IpfsParameters parameters{{QStringLiteral("arg"), path},
                              {QStringLiteral("parents"), true},
                              {QStringLiteral("cid-version"), none},
                              {QStringLiteral("hash"), none}};
    co_return asText(co_await m_client->request(QStringLiteral("files/mkdir"), parameters));
}

QCoro::Task<IpfsResult<FilesLsResponse>> FilesAPI::ls(std::optional<QString> arg, std::optional<bool> longListing) {
    // An argument left out is sent as none, while a given false stays an explicit false. The two
    // conditionals keep that difference.
    IpfsParameters parameters{{QStringLiteral("arg"), arg ? QVariant(*arg) : none},
                              {QStringLiteral("long"), longListing ? QVariant(*longListing) : none},
                              {QStringLiteral("U"), none}};
    co_return asRecord<FilesLsResponse>(co_await m_client->request(QStringLiteral("files/ls"), parameters), "listing");
}

QCoro::Task<IpfsResult<FilesStatResponse>> FilesAPI::stat(QString path) {
    IpfsParameters parameters{{QStringLiteral("arg"), path},
                              {QStringLiteral("format"), none},
                              {QStringLiteral("hash"), none},
                              {QStringLiteral("size"), none},
                              {QStringLiteral("with-local"), none}};
    co_return asRecord<FilesStatResponse>(co_await m_client->request(QStringLiteral("files/stat"), parameters), "stat");
}

// The destination comes first here but second in mv(). Both are plain QStrings, so swapped
// arguments compile without complaint.
QCoro::Task<IpfsResult<QString>> FilesAPI::cp(QString destination, QString source) {
    IpfsParameters parameters{{QStringLiteral("source"), source},
                              {QStringLiteral("destination"), destination},
                              {QStringLiteral("parents"), none}};
    co_return asText(co_await m_client->request(QStringLiteral("files/cp"), parameters));
}

QCoro::Task<IpfsResult<QString>> FilesAPI::mv(QString source, QString destination) {
    IpfsParameters parameters{{QStringLiteral("source"), source}, {QStringLiteral("destination"), destination}};
    co_return asText(co_await m_client->request(QStringLiteral("files/mv"), parameters));
}

QCoro::Task<IpfsResult<QString>> FilesAPI::rm(QString path) {
    // Only the path is sent, with no recursive option, which the node requires before it removes a
    // folder.
    IpfsParameters parameters{{QStringLiteral("arg"), path}};
    co_return asText(co_await m_client->request(QStringLiteral("files/rm"), parameters));
}
