#pragma once

#include "common/Result.h"
#include "s3/S3CopyResult.h"
#include "s3/S3Listing.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Readers of the XML bodies that S3 answers with.
namespace S3Xml {

// The <Code> and <Message> of an <Error> document.
struct ErrorBody {
    QString code;
    QString message;
};

// One page of a ListObjectsV2 answer.
struct ListPage {
    S3Listing listing;
    bool truncated = false;
    QString nextContinuationToken;
};

// nullopt unless the body is an <Error> document.
std::optional<ErrorBody> parseError(const QByteArray& body);

Result<ListPage> parseListPage(const QByteArray& body);

// A CopyObject answer; a copy can fail after "200 OK" with an <Error> document, which becomes the failure.
Result<S3CopyResult> parseCopyResult(const QByteArray& body);

// "\"abc\"" -> "abc": entity tags are quoted on the wire.
QString unquoted(const QString& etag);

} // namespace S3Xml
