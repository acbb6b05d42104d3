#pragma once

#include "HiveMetadataApp.h"
#include "HiveMetadataDevice.h"
#include "SharedRecord.h"

#include <QDateTime>

// When a record was created and last changed, by which build on which device. Times are UTC.
struct HiveMetadata {
    SharedRecord<HiveMetadataDevice> device;
    SharedRecord<HiveMetadataApp> app;
    QDateTime createdTime;
    QDateTime updatedTime;

    // A fresh record: current app and device, both times now.
    static HiveMetadata get();
    // Keeps createdTime; takes the current app, device and time as the change.
    HiveMetadata getUpdated() const;

    nlohmann::ordered_json toJson() const;
    // Compact JSON text (no white space).
    QString toJsonString() const;
    static Result<HiveMetadata> fromJson(const nlohmann::ordered_json& json);
    static Result<HiveMetadata> fromJsonString(const QString& text);

    bool operator==(const HiveMetadata&) const = default;
};
