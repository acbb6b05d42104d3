#pragma once

#include "common/Result.h"
#include "s3/S3Exchange.h"
#include "s3/S3Listing.h"

#include <QCoroTask>

#include <QString>

// The operations of S3Client on the bucket's listing, as S3Client describes them.
namespace S3ListOperations {

QCoro::Task<Result<S3Listing>> list(S3Exchange::ConnectionPtr connection, QString prefix, QString delimiter,
                                    int maxKeys);
QCoro::Task<Result<void>> probe(S3Exchange::ConnectionPtr connection);

} // namespace S3ListOperations
