#include "TypeRegistry.h"

Result<void> TypeRegistry::registerAdapter(int typeId, const QString& name) {
    if (typeId < 0 || typeId > kMaxTypeId) {
        return Result<void>::fail(
            QStringLiteral("TypeId %1 not allowed. Type ids must be in the range 0 <= typeId <= %2.")
                .arg(typeId)
                .arg(kMaxTypeId));
    }
    if (isRegistered(typeId)) {
        return Result<void>::fail(
            QStringLiteral("There is already a TypeAdapter for typeId %1 (%2).").arg(typeId).arg(typeName(typeId)));
    }
    // An empty name would read as "not registered".
    m_names[static_cast<size_t>(typeId)] = name.isEmpty() ? QStringLiteral("type %1").arg(typeId) : name;
    return Result<void>::success();
}

Result<void> TypeRegistry::registerVaultRecords() {
    const std::pair<int, const char*> records[] = {
        {kItem, "HiveOrviItem"},
        {kField, "HiveOrviField"},
        {kFieldData, "HiveOrviFieldData"},
        {kChoice, "HiveOrviFieldChoices"},
        {kMetadata, "HiveMetadata"},
        {kMetadataApp, "HiveMetadataApp"},
        {kMetadataDevice, "HiveMetadataDevice"},
    };
    for (const auto& [typeId, name] : records) {
        auto registered = registerAdapter(typeId, QLatin1String(name));
        if (!registered) {
            return registered;
        }
    }
    return Result<void>::success();
}

bool TypeRegistry::isRegistered(int typeId) const {
    return typeId >= 0 && typeId <= kMaxTypeId && !m_names[static_cast<size_t>(typeId)].isEmpty();
}

QString TypeRegistry::typeName(int typeId) const {
    return isRegistered(typeId) ? m_names[static_cast<size_t>(typeId)] : QString();
}
