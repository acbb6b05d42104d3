// The rich-text reader: a secure note's text is a Delta document inside an item, written by whichever device last
// edited it; its plain text is what lists and searches show.
#include "fuzz_support.h"
#include "records/DeltaDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSupport::quiet();
    // The document reaches the reader as a text: items hold texts, never raw bytes.
    const QString document = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    if (auto text = DeltaDocument::plainText(document)) {
        (void)text.value().toUtf8();
    }
    return 0;
}
