// 1Password's 1PUX export: a zip archive whose export.data is JSON, from any program. The archive is read in memory
// and bounded as the vault archive is; its entries, when it reads, are planned as an import.
#include "fuzz_support.h"
#include "import_support.h"
#include "migrate/ImportSources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSupport::quiet();
    FuzzImport::plan(ImportSources::onePasswordPux(FuzzSupport::bytes(data, size)));
    return 0;
}
