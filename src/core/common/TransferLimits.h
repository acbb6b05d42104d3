#pragma once

#include <QtGlobal>

#include <chrono>

// How long an exchange with a storage server or node may take as a whole. The time-out for silence never fires on a
// server that sends one byte a second; these bounds do, whatever the server sends.
struct TransferLimits {
    // Allowed to every exchange whatever its size: connecting, the server's own work, the answer's headers.
    std::chrono::milliseconds base{120'000};
    // The slowest pace a transfer may keep. The deadline grows by one second for each this many bytes sent, received
    // or announced, and a body that moves fewer than this many bytes a second over a whole window fails.
    qint64 minBytesPerSecond = 1024;
    std::chrono::milliseconds window{30'000};
    // A listing gathered over many requests: its pages and its time as a whole.
    int maxListPages = 1000;
    std::chrono::milliseconds listing{600'000};
};
