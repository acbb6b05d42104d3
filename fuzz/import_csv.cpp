// The CSV exports of other managers (KeePassXC, Bitwarden, 1Password, Chrome, Firefox): a file the user picks, from
// any program. The same bytes go to the CSV reader itself, to the detection that picks a dialect from the header, and
// to every dialect's reader, whose entries are then planned as an import.
#include "fuzz_support.h"
#include "import_support.h"
#include "migrate/CsvReader.h"
#include "migrate/ImportSources.h"
#include "migrate/SourceOpen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSupport::quiet();
    const QByteArray bytes = FuzzSupport::bytes(data, size);
    (void)CsvReader::read(bytes);
    (void)CsvReader::header(bytes);
    (void)SourceOpen::detect(bytes);
    FuzzImport::plan(ImportSources::keepassCsv(bytes));
    FuzzImport::plan(ImportSources::bitwardenCsv(bytes));
    FuzzImport::plan(ImportSources::onePasswordCsv(bytes));
    FuzzImport::plan(ImportSources::chromeCsv(bytes));
    FuzzImport::plan(ImportSources::firefoxCsv(bytes));
    return 0;
}
