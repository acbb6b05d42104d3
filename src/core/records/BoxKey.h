#pragma once

#include <QString>

#include <variant>

// A box key: an unsigned 32-bit integer or a text of up to 255 UTF-8 bytes.
// The variant's order gives the box's key order: integers ascending, then texts.
using BoxKey = std::variant<quint32, QString>;
