#pragma once

#include "Box.h"
#include "TypeRegistry.h"

#include <map>
#include <memory>

// Opens boxes by name and directory and owns them for the life of the store.
// A box that is open is handed back as it is; a closed one is reopened in place, so pointers stay valid.
class BoxStore {
public:
    BoxStore() = default;
    BoxStore(const BoxStore&) = delete;
    BoxStore& operator=(const BoxStore&) = delete;
    ~BoxStore();

    void init(const QString& defaultDirectory) { m_defaultDirectory = defaultDirectory; }
    const QString& defaultDirectory() const { return m_defaultDirectory; }
    TypeRegistry& types() { return m_types; }

    // The name is lower-cased. An empty directory means the default one. A wrong key opened with crash
    // recovery on would cut the box to nothing, so callers that do not know the key is right pass false.
    // Read-only access never creates, writes or locks out readers; an open box of that name satisfies it.
    Result<Box*> openBox(const QString& name, std::span<const uint8_t> key, const QString& directory = {},
                         bool crashRecovery = true, BoxAccess access = BoxAccess::readWrite);
    // The box object for that name and directory, open or closed, or null.
    Box* find(const QString& name, const QString& directory = {}) const;
    void closeAll();

private:
    QString pathKey(const QString& name, const QString& directory) const;

    QString m_defaultDirectory;
    TypeRegistry m_types;
    std::map<QString, std::unique_ptr<Box>> m_boxes;
};
