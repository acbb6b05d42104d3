/*
 * Keeps one Box per path in a map: openBox computes the path key, returns a box already open with
 * enough access, and otherwise creates or reuses the map entry and opens it with a fresh cipher.
 */
#include "BoxStore.h"

#include <QDir>

BoxStore::~BoxStore() {
    closeAll();
}

QString BoxStore::pathKey(const QString& name, const QString& directory) const {
    const QString dir = directory.isEmpty() ? m_defaultDirectory : directory;
    // Only the name is lower-cased: "Items" in "/v/hive/" gives "/v/hive/items".
    return QDir::cleanPath(QDir(dir).absolutePath()) + QLatin1Char('/') + name.toLower();
}

Result<Box*> BoxStore::openBox(const QString& name, std::span<const uint8_t> key, const QString& directory,
                               bool crashRecovery, BoxAccess access) {
    const QString path = pathKey(name, directory);
    auto it = m_boxes.find(path);
    if (it != m_boxes.end() && it->second->isOpen()) {
        // An open box is returned here before key or crashRecovery is looked at.
        if (access == BoxAccess::readOnly || it->second->access() == BoxAccess::readWrite) {
            return it->second.get();
        }
        it->second->close(); // opened to read, now wanted for changes: open again with the exclusive lock
    }
    // Made before the map is touched, so a failing key adds no entry.
    auto cipher = BoxCipher::create(key);
    if (!cipher) {
        return cipher.failure();
    }
    if (it == m_boxes.end()) {
        const QString dir = path.section(QLatin1Char('/'), 0, -2);
        std::unique_ptr<Box> box(new Box(name.toLower(), dir, m_types));
        it = m_boxes.emplace(path, std::move(box)).first;
    }
    Box* box = it->second.get();
    // On failure the entry stays in the map, so find still returns it and a later openBox retries
    // the same object.
    if (auto opened = box->open(std::move(cipher).value(), crashRecovery, access); !opened) {
        return opened.failure();
    }
    return box;
}

Box* BoxStore::find(const QString& name, const QString& directory) const {
    const auto it = m_boxes.find(pathKey(name, directory));
    return it == m_boxes.end() ? nullptr : it->second.get();
}

void BoxStore::closeAll() {
    for (auto& [path, box] : m_boxes) {
        box->close();
    }
}
