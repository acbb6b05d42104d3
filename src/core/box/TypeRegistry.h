#pragma once

#include "common/Result.h"

#include <QString>

#include <array>

// The record type ids a box store knows. Reading or writing a record whose id is not registered fails.
class TypeRegistry {
public:
    static constexpr int kItem = 1;
    static constexpr int kField = 2;
    static constexpr int kFieldData = 3;
    static constexpr int kChoice = 4;
    static constexpr int kMetadata = 10;
    static constexpr int kMetadataApp = 11;
    static constexpr int kMetadataDevice = 12;
    static constexpr int kMaxTypeId = 223;

    // Fails for an id outside 0..223 or one registered before.
    Result<void> registerAdapter(int typeId, const QString& typeName);
    // The seven vault records, in the order item, field, field data, choice, metadata, app, device.
    Result<void> registerVaultRecords();

    bool isRegistered(int typeId) const;
    // The registered name of a type id, or an empty text.
    QString typeName(int typeId) const;

private:
    std::array<QString, kMaxTypeId + 1> m_names;
};
