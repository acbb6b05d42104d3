// The JSON readers of the vault records: an item's fields and their data, choices and metadata as other devices and
// the IPFS node's copy of the vault's metadata write them. Each reader is given the same document; a record that
// reads writes back to JSON that reads as the same record.
#include "fuzz_support.h"
#include "records/HiveMetadata.h"
#include "records/HiveMetadataApp.h"
#include "records/HiveMetadataDevice.h"
#include "records/HiveOrviField.h"
#include "records/HiveOrviFieldChoices.h"
#include "records/HiveOrviFieldData.h"

namespace {

using nlohmann::ordered_json;

template <typename Record> void readBack(const ordered_json& json) {
    auto record = Record::fromJson(json);
    if (!record) {
        return;
    }
    auto again = Record::fromJson(record.value().toJson());
    if (!again || !(again.value() == record.value())) {
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSupport::quiet();
    const auto json = ordered_json::parse(data, data + size, nullptr, false);
    readBack<HiveMetadataApp>(json);
    readBack<HiveMetadataDevice>(json);
    readBack<HiveOrviFieldChoices>(json);
    readBack<HiveOrviFieldData>(json);
    readBack<HiveOrviField>(json);
    readBack<HiveMetadata>(json);
    // The metadata the IPFS node keeps arrives as a text.
    (void)HiveMetadata::fromJsonString(QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)));
    return 0;
}
