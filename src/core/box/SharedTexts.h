#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <cstring>

// Field names, types, labels, choices, tags and the metadata texts repeat across thousands of items. Handing
// out one shared copy of each saves an allocation per text when a box opens. Only those texts come through
// here, never values a user types (field values, titles, extras), so no secret outlives the items holding it.
class SharedTexts {
public:
    static constexpr uint32_t kMaxLength = 32;

    // The slot for these bytes: it holds their text when entry.matches(bytes) is true.
    struct Entry {
        uint32_t length = 0;
        std::array<uint8_t, kMaxLength> bytes{};
        QString text;

        bool matches(const uint8_t* s, uint32_t n) const {
            return length == n && !text.isNull() && std::memcmp(bytes.data(), s, n) == 0;
        }
        void assign(const uint8_t* s, uint32_t n, const QString& decoded) {
            length = n;
            std::memcpy(bytes.data(), s, n);
            text = decoded;
        }
    };

    Entry& slot(const uint8_t* s, uint32_t n) {
        // Head and tail words mixed with the length: cheap, and distinct enough for the short names stored here
        // (a collision only costs a decode, never a wrong text: a slot is used only after a full comparison).
        uint64_t head = 0;
        uint64_t tail = 0;
        if (n >= 8) {
            std::memcpy(&head, s, 8);
            std::memcpy(&tail, s + n - 8, 8);
        } else if (n >= 4) {
            uint32_t first = 0;
            uint32_t last = 0;
            std::memcpy(&first, s, 4);
            std::memcpy(&last, s + n - 4, 4);
            head = first;
            tail = last;
        } else {
            head = s[0] | (uint64_t(s[n / 2]) << 8) | (uint64_t(s[n - 1]) << 16);
        }
        uint64_t h = (head * 0x9E3779B97F4A7C15ULL) ^ (tail * 0xC2B2AE3D27D4EB4FULL) ^ n;
        h ^= h >> 29;
        return m_entries[(h * 0xBF58476D1CE4E5B9ULL) >> (64 - kSlotBits)];
    }

    static SharedTexts& forThisThread() {
        thread_local SharedTexts texts;
        return texts;
    }

private:
    static constexpr int kSlotBits = 10;
    std::array<Entry, size_t(1) << kSlotBits> m_entries;
};
