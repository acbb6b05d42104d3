/*
 * Keeps one name per record type id in a fixed array indexed by the id, where an empty name marks
 * the id as free. Registering fills a slot once; lookups check the range before they touch the
 * array.
 */
#include "TypeRegistry.h"

#include "RecordLayouts.h"

Result<void> TypeRegistry::registerAdapter(int typeId, const QString& name) {
    // A record's tag is a single byte holding 32 plus its type id. Id 223 gives 255, the last
    // value that fits; a larger id would wrap round to another tag.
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
    Result<void> registered = Result<void>::success();
    RecordLayouts::forEachRecord([&](auto layout) {
        registered = registerAdapter(layout.kTypeId, QLatin1String(layout.kName));
        return registered.ok();
    });
    return registered;
}

bool TypeRegistry::isRegistered(int typeId) const {
    return typeId >= 0 && typeId <= kMaxTypeId && !m_names[static_cast<size_t>(typeId)].isEmpty();
}

QString TypeRegistry::typeName(int typeId) const {
    return isRegistered(typeId) ? m_names[static_cast<size_t>(typeId)] : QString();
}
