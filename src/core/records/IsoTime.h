#pragma once

#include "common/Result.h"

#include <QDateTime>

// ISO 8601 texts of the metadata times: UTC times with milliseconds and "Z", local times without a zone.
class IsoTime {
public:
    // "2025-01-02T03:04:05.123Z" for a UTC time; a local time is written without a zone designator.
    static QString format(const QDateTime& time);
    // Accepts fractional seconds or none, and "Z", an offset (both read as UTC) or no zone (local time).
    static Result<QDateTime> parse(const QString& text);
};
