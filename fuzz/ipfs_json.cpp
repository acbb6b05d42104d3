// The IPFS node's answers: a node the user points the vault at, local or not, writes these bodies, which are read as
// the client reads them: parsed without exceptions, then taken by the record of the command asked.
#include "fuzz_support.h"
#include "ipfs/IpfsRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSupport::quiet();
    const auto json = nlohmann::json::parse(data, data + size, nullptr, false);
    if (auto error = IpfsErrorResponse::fromJson(json)) {
        (void)error->mapText();
        (void)error->toJson().dump();
        (void)error->saysDoesNotExist();
    }
    if (auto listing = FilesLsResponse::fromJson(json)) {
        for (const FilesLsEntry& entry : listing->entries) {
            (void)entry.isDirectory();
        }
    }
    (void)FilesLsEntry::fromJson(json);
    (void)FilesStatResponse::fromJson(json);
    return 0;
}
