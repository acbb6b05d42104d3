#pragma once

#include "common/Durability.h"
#include "common/Result.h"
#include "s3/S3CopyResult.h"
#include "s3/S3Exchange.h"
#include "s3/S3ObjectStat.h"
#include "s3/S3WriteCondition.h"

#include <QCoroTask>

#include <QByteArray>
#include <QMap>
#include <QString>

#include <optional>

// The operations of S3Client on one object, as S3Client describes them.
namespace S3ObjectOperations {

using S3Exchange::ConnectionPtr;

// What an upload sends: the bytes, or the content of a local file read while sending.
struct PutBody {
    QByteArray bytes;
    std::optional<QString> filePath;
};

QCoro::Task<Result<S3ObjectStat>> stat(ConnectionPtr connection, QString key);
QCoro::Task<Result<qint64>> get(ConnectionPtr connection, QString key, QString filePath, Durability durability,
                                qint64 maxBytes);
QCoro::Task<Result<QString>> put(ConnectionPtr connection, QString key, PutBody body, QMap<QString, QString> metadata,
                                 QString contentType);
QCoro::Task<Result<S3CopyResult>> copy(ConnectionPtr connection, QString sourceKey, QString destinationKey,
                                       S3WriteCondition condition);
QCoro::Task<Result<void>> remove(ConnectionPtr connection, QString key);

} // namespace S3ObjectOperations
