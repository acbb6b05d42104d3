#pragma once

#include "common/Result.h"

#include <botan/secmem.h>

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <utility>

// Everything of one HTTP request that AWS Signature Version 4 covers. Every header listed here is signed.
struct SigV4Request {
    QByteArray method;
    // The decoded path ("/bucket/a b.txt"); the signer encodes it.
    QString path;
    // Decoded names and values, in any order; the signer encodes and sorts them.
    QList<std::pair<QString, QString>> query;
    // Names in any case, values as sent; a repeated name keeps its values in this order.
    QList<std::pair<QByteArray, QByteArray>> headers;
    // Lower-case hex SHA-256 of the body, or SigV4::unsignedPayload.
    QByteArray payloadHash;
    QDateTime timestamp;
    QString region;
    QString service;
    // Generic AWS services sign the path with "." and ".." resolved and repeated "/" removed;
    // S3 signs the path exactly as it is, since such segments are part of object keys.
    bool normalizePath = false;
};

// Access key id and secret access key of one account.
struct SigV4Credentials {
    QByteArray accessKeyId;
    Botan::secure_vector<uint8_t> secretAccessKey;
};

// AWS Signature Version 4 (header form) as pure functions over a request description.
namespace SigV4 {

inline constexpr char algorithm[] = "AWS4-HMAC-SHA256";
inline constexpr char unsignedPayload[] = "UNSIGNED-PAYLOAD";

// Percent-encodes UTF-8 text the AWS way: A-Z a-z 0-9 - . _ ~ stay, every other byte becomes %XX (upper-case hex);
// with keepSlash the "/" stays too (paths), otherwise it becomes %2F (query names and values).
QByteArray uriEncode(const QString& text, bool keepSlash);

// "20150830T123600Z": the form of the x-amz-date header.
QByteArray amzDate(const QDateTime& timestamp);

QByteArray sha256Hex(const QByteArray& data);

QByteArray canonicalUri(const SigV4Request& request);
QByteArray canonicalQuery(const SigV4Request& request);
// "host;x-amz-date": the lower-case, sorted, distinct header names.
QByteArray signedHeaders(const SigV4Request& request);
QByteArray canonicalRequest(const SigV4Request& request);
// "20150830/us-east-1/service/aws4_request"
QByteArray credentialScope(const SigV4Request& request);
QByteArray stringToSign(const SigV4Request& request);

// HMAC chain over "AWS4" + secret, the date (yyyyMMdd), region, service and "aws4_request".
Result<Botan::secure_vector<uint8_t>> signingKey(const Botan::secure_vector<uint8_t>& secretAccessKey,
                                                 const QByteArray& date, const QString& region, const QString& service);

// The lower-case hex signature of the request.
Result<QByteArray> signature(const SigV4Request& request, const SigV4Credentials& credentials);

// The value of the Authorization header: algorithm, Credential, SignedHeaders and Signature.
Result<QByteArray> authorization(const SigV4Request& request, const SigV4Credentials& credentials);

} // namespace SigV4
