#pragma once

#include <QString>

#include <memory>
#include <zip.h>

// What the archive's writing and reading share of libzip: owning handles and error texts.
namespace ZipSupport {

// Entries are read and written through a buffer of this size.
inline constexpr qint64 kReadChunk = 64 * 1024;

struct ZipDiscard {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileClose {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipDiscard>;
using ZipFilePtr = std::unique_ptr<zip_file_t, ZipFileClose>;

inline QString zipErrorText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

inline QString zipErrorText(zip_t* archive) {
    return QString::fromUtf8(zip_error_strerror(zip_get_error(archive)));
}

} // namespace ZipSupport
