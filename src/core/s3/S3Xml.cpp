/*
 * Turns the XML answers of S3 into plain structs, reading forward through the body with a stream
 * reader. The parsers of a listing and of a copy answer first try the body as an error document,
 * then read it again from the start with a second reader and check the root's name. From there
 * they walk the root's direct children, take the elements they know and skip the rest. The helpers
 * for nested elements share the caller's reader: they start on an opening tag and leave it at the
 * matching closing tag.
 */
#include "s3/S3Xml.h"

#include <QXmlStreamReader>

namespace {

QDateTime parseTime(const QString& text) {
    return QDateTime::fromString(text, Qt::ISODateWithMs);
}

QString describe(const S3Xml::ErrorBody& error) {
    return error.code + QStringLiteral(": ") + error.message;
}

// Positions the reader on the document element; false on an empty or malformed document.
bool enterRoot(QXmlStreamReader& xml) {
    return xml.readNextStartElement();
}

S3ListedObject readContents(QXmlStreamReader& xml) {
    S3ListedObject object;
    while (xml.readNextStartElement()) {
        const auto name = xml.name();
        if (name == QLatin1String("Key")) {
            object.key = xml.readElementText();
        } else if (name == QLatin1String("Size")) {
            // Text that is no number gives 0, since the conversion's success flag is not asked
            // for.
            object.size = xml.readElementText().toLongLong();
        } else if (name == QLatin1String("LastModified")) {
            object.lastModified = parseTime(xml.readElementText());
        } else if (name == QLatin1String("ETag")) {
            object.etag = S3Xml::unquoted(xml.readElementText());
        } else {
            // Without the skip, the reader would step into this element's children, and the
            // closing tag of one of them would end the loop before the later fields are read.
            xml.skipCurrentElement();
        }
    }
    return object;
}

QString readCommonPrefix(QXmlStreamReader& xml) {
    QString prefix;
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("Prefix")) {
            prefix = xml.readElementText();
        } else {
            xml.skipCurrentElement();
        }
    }
    return prefix;
}

} // namespace

namespace S3Xml {

std::optional<ErrorBody> parseError(const QByteArray& body) {
    QXmlStreamReader xml(body);
    if (!enterRoot(xml) || xml.name() != QLatin1String("Error")) {
        return std::nullopt;
    }
    ErrorBody error;
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("Code")) {
            error.code = xml.readElementText();
        } else if (xml.name() == QLatin1String("Message")) {
            error.message = xml.readElementText();
        } else {
            xml.skipCurrentElement();
        }
    }
    return error;
}

Result<ListPage> parseListPage(const QByteArray& body) {
    // parseError consumes a reader of its own, so the listing below starts afresh on the same
    // bytes.
    if (auto error = parseError(body)) {
        return Result<ListPage>::fail(describe(*error));
    }
    QXmlStreamReader xml(body);
    if (!enterRoot(xml) || xml.name() != QLatin1String("ListBucketResult")) {
        return Result<ListPage>::fail(QStringLiteral("the answer is not a ListBucketResult document"));
    }
    ListPage page;
    while (xml.readNextStartElement()) {
        const auto name = xml.name();
        if (name == QLatin1String("Contents")) {
            page.listing.objects.append(readContents(xml));
        } else if (name == QLatin1String("CommonPrefixes")) {
            page.listing.prefixes.append(readCommonPrefix(xml));
        } else if (name == QLatin1String("IsTruncated")) {
            page.truncated = xml.readElementText() == QLatin1String("true");
        } else if (name == QLatin1String("NextContinuationToken")) {
            page.nextContinuationToken = xml.readElementText();
        } else {
            xml.skipCurrentElement();
        }
    }
    // The loop ends the same way at the root's closing tag and at a syntax error. Without this
    // check a body cut off halfway would pass for a complete, shorter page.
    if (xml.hasError()) {
        return Result<ListPage>::fail(QStringLiteral("malformed listing: %1").arg(xml.errorString()));
    }
    return page;
}

Result<S3CopyResult> parseCopyResult(const QByteArray& body) {
    if (auto error = parseError(body)) {
        return Result<S3CopyResult>::fail(describe(*error));
    }
    QXmlStreamReader xml(body);
    if (!enterRoot(xml) || xml.name() != QLatin1String("CopyObjectResult")) {
        return Result<S3CopyResult>::fail(QStringLiteral("the answer is not a CopyObjectResult document"));
    }
    S3CopyResult result;
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("ETag")) {
            result.etag = unquoted(xml.readElementText());
        } else if (xml.name() == QLatin1String("LastModified")) {
            result.lastModified = parseTime(xml.readElementText());
        } else {
            xml.skipCurrentElement();
        }
    }
    if (xml.hasError()) {
        return Result<S3CopyResult>::fail(QStringLiteral("malformed copy answer: %1").arg(xml.errorString()));
    }
    return result;
}

QString unquoted(const QString& etag) {
    // A lone quote both starts and ends with one; the length check leaves it as it is. A weak tag
    // such as W/"abc" does not start with a quote and also comes back unchanged.
    if (etag.size() >= 2 && etag.startsWith(QLatin1Char('"')) && etag.endsWith(QLatin1Char('"'))) {
        return etag.mid(1, etag.size() - 2);
    }
    return etag;
}

} // namespace S3Xml
