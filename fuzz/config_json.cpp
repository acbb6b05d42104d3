// The configuration readers: the parameter files (general, app, S3, countries, item templates) and the
// installation's S3 file, which an administrator or a package writes. Each reader is given the same document, a list
// reader each element as ConfigService does; a configuration that reads writes back to JSON that reads the same.
#include "config/ConfigApp.h"
#include "config/ConfigGeneral.h"
#include "config/ConfigS3.h"
#include "config/DefaultS3Config.h"
#include "fuzz_support.h"
#include "records/HiveOrviField.h"
#include "records/HiveOrviFieldChoices.h"

namespace {

using nlohmann::ordered_json;

template <typename Config> void readBack(const ordered_json& json) {
    auto config = Config::fromJson(json);
    if (!config) {
        return;
    }
    auto again = Config::fromJson(config.value().toJson());
    if (!again || !(again.value() == config.value())) {
        __builtin_trap();
    }
}

template <typename Element> void readList(const ordered_json& json) {
    if (!json.is_array()) {
        return;
    }
    for (const ordered_json& entry : json) {
        if (!Element::fromJson(entry)) {
            return;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSupport::quiet();
    const auto json = ordered_json::parse(data, data + size, nullptr, false);
    readBack<ConfigGeneral>(json);
    readBack<ConfigApp>(json);
    readBack<ConfigS3>(json);
    readList<HiveOrviField>(json);
    readList<HiveOrviFieldChoices>(json);

    // The installation's S3 file is read from disk, with its own size bound.
    const FuzzSupport::Scratch scratch;
    if (scratch.valid()) {
        const QString path = scratch.put(QStringLiteral("s3.json"), data, size);
        if (!path.isEmpty()) {
            (void)DefaultS3Config::readFile(path);
        }
    }
    return 0;
}
