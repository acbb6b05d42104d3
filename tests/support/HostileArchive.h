#pragma once
// Vault archives made without the engine, as another tool or an attacker would make them: any entry name, in any
// order, symbolic links, entries that inflate far beyond their archive or lie about their size.

#include "TestFiles.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <sys/stat.h>
#include <zip.h>

namespace HostileArchive {

// One entry, its name exactly as given; a link is a symbolic link to content.
struct Entry {
    QByteArray name;
    QByteArray content;
    bool link = false;
};

// A ZIP at path of exactly these entries, in this order (deflated, names marked UTF-8); false when libzip refuses.
inline bool write(const QString& path, const QList<Entry>& entries) {
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) {
        return false;
    }
    for (const Entry& entry : entries) {
        // libzip reads the buffer at zip_close, while entries is still alive.
        zip_source_t* source =
            zip_source_buffer(archive, entry.content.constData(), zip_uint64_t(entry.content.size()), 0);
        const zip_int64_t index = source ? zip_file_add(archive, entry.name.constData(), source, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            zip_source_free(source);
            zip_discard(archive);
            return false;
        }
        if (entry.link && zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                                           zip_uint32_t(S_IFLNK | 0777) << 16) != 0) {
            zip_discard(archive);
            return false;
        }
    }
    return zip_close(archive) == 0;
}

// The same archive as bytes; empty when libzip refuses.
inline QByteArray bytes(const QList<Entry>& entries) {
    QTemporaryDir scratch;
    const QString path = scratch.filePath(QStringLiteral("x.zip"));
    return write(path, entries) ? readAll(path) : QByteArray();
}

// A ZIP whose one entry, name, inflates to size zero bytes (deflated, so about size / 1000 bytes of archive); when
// declared is not negative, the entry's headers claim that size instead. Built without holding the content in memory.
inline QByteArray bomb(const QByteArray& name, zip_uint64_t size, qint64 declared = -1) {
    struct Zeros {
        zip_uint64_t size;
        zip_uint64_t offset = 0;
        zip_error_t error;
    } zeros{size, 0, {}};
    zip_error_init(&zeros.error);
    const auto produce = [](void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) -> zip_int64_t {
        auto* z = static_cast<Zeros*>(state);
        switch (command) {
        case ZIP_SOURCE_OPEN:
            z->offset = 0;
            return 0;
        case ZIP_SOURCE_READ: {
            const zip_uint64_t n = std::min(length, z->size - z->offset);
            std::memset(data, 0, size_t(n));
            z->offset += n;
            return zip_int64_t(n);
        }
        case ZIP_SOURCE_STAT: {
            auto* st = static_cast<zip_stat_t*>(data);
            zip_stat_init(st);
            st->size = z->size;
            st->valid |= ZIP_STAT_SIZE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&z->error, data, length);
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SUPPORTS, -1);
        default:
            return 0;
        }
    };
    QTemporaryDir scratch;
    const QByteArray path = QFile::encodeName(scratch.filePath(QStringLiteral("bomb.zip")));
    int error = 0;
    zip_t* archive = zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) {
        return {};
    }
    zip_source_t* source = zip_source_function(archive, produce, &zeros);
    if (zip_file_add(archive, name.constData(), source, 0) < 0 || zip_close(archive) != 0) {
        return {};
    }
    QByteArray bytes = readAll(QFile::decodeName(path));
    if (declared >= 0) {
        // The uncompressed size in the local header (offset 22) and in the central directory's entry (offset 24).
        const auto patch = [&bytes, declared](qsizetype at, int offset) {
            if (at >= 0) {
                qToLittleEndian<quint32>(quint32(declared), bytes.data() + at + offset);
            }
        };
        patch(bytes.indexOf(QByteArrayLiteral("PK\x03\x04")), 22);
        patch(bytes.lastIndexOf(QByteArrayLiteral("PK\x01\x02")), 24);
    }
    return bytes;
}

} // namespace HostileArchive
