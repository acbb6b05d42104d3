// The KeePass XML reader: KeePassXC's XML export, and the inner document of a database once decrypted. It is read
// twice: as an export (protected values in the clear) and as a database's document, where each protected value goes
// through a decoder as the inner stream's would, here a strict base64 decoding that fails on anything else.
#include "fuzz_support.h"
#include "import_support.h"
#include "migrate/ImportSources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSupport::quiet();
    const QByteArray bytes = FuzzSupport::bytes(data, size);
    FuzzImport::plan(ImportSources::keepassXml(bytes));
    const ImportSources::Unprotect unprotect = [](QByteArrayView base64) -> Result<Botan::secure_vector<char>> {
        auto decoded = QByteArray::fromBase64Encoding(base64.toByteArray(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) {
            return Result<Botan::secure_vector<char>>::fail(QStringLiteral("not base64"));
        }
        return Botan::secure_vector<char>(decoded.decoded.cbegin(), decoded.decoded.cend());
    };
    FuzzImport::plan(ImportSources::keepassXml(bytes, unprotect));
    return 0;
}
