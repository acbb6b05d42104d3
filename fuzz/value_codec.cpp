// The tagged value decoder: the plain bytes of a box frame's value once decrypted. Whoever holds the vault key can
// write any bytes there, and a box from another installation is decoded the same way.
#include "box/TypeRegistry.h"
#include "box/ValueCodec.h"
#include "fuzz_support.h"
#include "records/ItemJsonLine.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSupport::quiet();
    static const TypeRegistry registry = [] {
        TypeRegistry types;
        (void)types.registerVaultRecords();
        return types;
    }();
    const ValueCodec codec(registry);
    const auto input = FuzzSupport::span(data, size);

    if (auto item = codec.readItem(input)) {
        // A decoded item goes straight to the list, the search and the command line: what they derive from it
        // must hold up to any content the decoder lets through.
        const HiveOrviItem& read = item.value();
        (void)read.subTitle();
        (void)read.significant();
        (void)read.daysLeftToDelete();
        std::string line;
        ItemJsonLine::append(line, read);
        (void)read.toJson().dump();
        // A box rewrites what it read when it compacts: whatever the writer accepts, the reader must take back,
        // or the compaction loses the item.
        std::vector<uint8_t> written;
        if (codec.writeItem(written, read) && !codec.readItem(written)) {
            __builtin_trap();
        }
    }
    if (auto value = codec.readValue(input)) {
        (void)value.value().dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        std::vector<uint8_t> written;
        (void)codec.writeValue(written, value.value());
    }
    return 0;
}
