// Bitwarden's unencrypted JSON export: a file the user picks, from any program. Its entries, when it reads, are
// planned as an import.
#include "fuzz_support.h"
#include "import_support.h"
#include "migrate/ImportSources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSupport::quiet();
    FuzzImport::plan(ImportSources::bitwardenJson(FuzzSupport::bytes(data, size)));
    return 0;
}
