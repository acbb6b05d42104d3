/*
 * Makes, renews and converts a record of app, device, creation time and update time. A renewed
 * record is a new object that takes only the creation time from the old one. Reading goes from
 * text to parsed JSON to typed fields and stops at the first part that fails.
 */
#include "HiveMetadata.h"

#include "IsoTime.h"
#include "common/JsonFields.h"

HiveMetadata HiveMetadata::get() {
    HiveMetadata metadata;
    metadata.app = HiveMetadataApp::get();
    metadata.device = HiveMetadataDevice::get();
    metadata.createdTime = QDateTime::currentDateTimeUtc();
    // The clock is read a second time, so the two times of a new record can differ slightly;
    // equality is no test for a record that was never updated.
    metadata.updatedTime = QDateTime::currentDateTimeUtc();
    return metadata;
}

HiveMetadata HiveMetadata::getUpdated() const {
    HiveMetadata metadata;
    metadata.app = HiveMetadataApp::get();
    metadata.device = HiveMetadataDevice::get();
    metadata.createdTime = createdTime;
    metadata.updatedTime = QDateTime::currentDateTimeUtc();
    return metadata;
}

nlohmann::ordered_json HiveMetadata::toJson() const {
    // An ordered object keeps insertion order, so the assignments below fix the key order of the
    // text.
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    // Precondition: device and app hold values, as both are dereferenced without a test.
    json["device"] = device->toJson();
    json["app"] = app->toJson();
    json["createdTime"] = JsonFields::toUtf8(IsoTime::format(createdTime));
    json["updatedTime"] = JsonFields::toUtf8(IsoTime::format(updatedTime));
    return json;
}

QString HiveMetadata::toJsonString() const {
    return JsonFields::fromUtf8(toJson().dump());
}

Result<HiveMetadata> HiveMetadata::fromJson(const nlohmann::ordered_json& json) {
    JsonFields fields(json, "metadata");
    const nlohmann::ordered_json* deviceJson = fields.object("device");
    const nlohmann::ordered_json* appJson = fields.object("app");
    const QString created = fields.text("createdTime");
    const QString updated = fields.text("updatedTime");
    // One test covers the four reads above, and it must come before deviceJson and appJson are
    // dereferenced.
    if (fields.failed()) {
        return Result<HiveMetadata>::fail(fields.error());
    }
    auto device = HiveMetadataDevice::fromJson(*deviceJson);
    if (!device) {
        return device.failure();
    }
    auto app = HiveMetadataApp::fromJson(*appJson);
    if (!app) {
        return app.failure();
    }
    auto createdTime = IsoTime::parse(created);
    if (!createdTime) {
        return createdTime.failure();
    }
    auto updatedTime = IsoTime::parse(updated);
    if (!updatedTime) {
        return updatedTime.failure();
    }
    // The values are matched to members by position. Both times have the same type, so swapping
    // them would still compile.
    return HiveMetadata{std::move(device).value(), std::move(app).value(), createdTime.value(), updatedTime.value()};
}

Result<HiveMetadata> HiveMetadata::fromJsonString(const QString& text) {
    // With exceptions turned off, malformed text gives a discarded value, which becomes an
    // ordinary failure below.
    const nlohmann::ordered_json json = nlohmann::ordered_json::parse(JsonFields::toUtf8(text), nullptr, false);
    if (json.is_discarded()) {
        return Result<HiveMetadata>::fail(QStringLiteral("FormatException: metadata is not valid JSON"));
    }
    return fromJson(json);
}
