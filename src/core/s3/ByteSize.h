#pragma once

#include <QString>

// Byte counts as people read them: "500 B", "1.50 KB", "2 KB", "1.43 MB", up to PB.
class ByteSize {
public:
    ByteSize() = delete;

    // Below 1024 the number and " B"; otherwise the largest unit not above the size, with `decimals` decimals
    // unless the size is a whole multiple of that unit.
    static QString format(qint64 bytes, int decimals = 2);
};
