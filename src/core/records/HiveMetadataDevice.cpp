/*
 * Describes the device the program runs on and converts that description to and from JSON. The
 * platform name is fixed at compile time, while the other values are asked of QSysInfo at run time
 * and only on mobile builds.
 */
#include "HiveMetadataDevice.h"

#include "common/JsonFields.h"

#include <QSysInfo>

namespace {

// The first of android, ios, windows, macos, linux, fuchsia that the build runs on.
QString currentPlatform() {
#if defined(Q_OS_ANDROID)
    // Android has to be tested before Linux, because Qt defines Q_OS_LINUX on Android as well.
    return QStringLiteral("android");
#elif defined(Q_OS_IOS)
    return QStringLiteral("ios");
#elif defined(Q_OS_WIN)
    return QStringLiteral("windows");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("macos");
#elif defined(Q_OS_LINUX)
    return QStringLiteral("linux");
#elif defined(__Fuchsia__)
    return QStringLiteral("fuchsia");
#else
    return QStringLiteral("unknown");
#endif
}

} // namespace

HiveMetadataDevice HiveMetadataDevice::get() {
    HiveMetadataDevice device;
    device.platform = currentPlatform();
#if defined(Q_OS_ANDROID) || defined(Q_OS_IOS)
    // Only the mobile platforms describe the device; desktops leave it anonymous.
    device.id = QString::fromUtf8(QSysInfo::machineUniqueId());
    device.model = QSysInfo::prettyProductName();
    device.unit = QSysInfo::currentCpuArchitecture();
    device.osVersion = QSysInfo::productVersion();
#endif
    return device;
}

nlohmann::ordered_json HiveMetadataDevice::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["id"] = JsonFields::toUtf8(id);
    json["model"] = JsonFields::toUtf8(model);
    json["unit"] = JsonFields::toUtf8(unit);
    json["platform"] = JsonFields::toUtf8(platform);
    json["osVersion"] = JsonFields::toUtf8(osVersion);
    return json;
}

// Each of the five keys must be present and hold a text. A desktop record therefore passes only if
// the members it leaves empty are still written as empty texts; a missing or null key fails the
// whole record.
Result<HiveMetadataDevice> HiveMetadataDevice::fromJson(const nlohmann::ordered_json& json) {
    JsonFields fields(json, "device");
    HiveMetadataDevice device;
    device.id = fields.text("id");
    device.model = fields.text("model");
    device.unit = fields.text("unit");
    device.platform = fields.text("platform");
    device.osVersion = fields.text("osVersion");
    if (fields.failed()) {
        return Result<HiveMetadataDevice>::fail(fields.error());
    }
    return device;
}
