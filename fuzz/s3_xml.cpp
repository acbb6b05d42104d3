// The S3 answers: any server the user configures, or anything between it and the vault, writes these bodies.
#include "fuzz_support.h"
#include "s3/S3Xml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSupport::quiet();
    const QByteArray body = FuzzSupport::bytes(data, size);
    if (const auto error = S3Xml::parseError(body)) {
        (void)S3Xml::unquoted(error->message);
    }
    if (auto page = S3Xml::parseListPage(body)) {
        for (const S3ListedObject& object : page.value().listing.objects) {
            (void)object.lastModified.toMSecsSinceEpoch();
            (void)S3Xml::unquoted(object.etag);
        }
    }
    if (auto copy = S3Xml::parseCopyResult(body)) {
        (void)copy.value().lastModified.isValid();
    }
    return 0;
}
