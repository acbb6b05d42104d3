/*
 * Converts texts between UTF-8 and UTF-16. One template walks the UTF-8 for both valid and decode:
 * valid only counts units, decode also stores them, so the two accept exactly the same input. Runs
 * of plain ASCII go through in blocks, and other bytes are handled one sequence at a time. encode
 * is the way back and cannot fail.
 */
#include "Utf8.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Utf8 {

namespace {

// Validates UTF-8 and, when `out` is given, converts it to UTF-16 in the same pass (`out` must hold n units).
// Returns the number of UTF-16 units, or -1 for invalid input.
template <bool kStore> qsizetype walkUtf8(const uint8_t* s, size_t n, char16_t* out) {
    char16_t* d = out;
    size_t units = 0;
    auto put = [&](char16_t unit) {
        if constexpr (kStore) {
            *d++ = unit;
        } else {
            ++units;
        }
    };
    auto continuation = [&](size_t at) { return (s[at] & 0xC0) == 0x80; };
    size_t i = 0;
    while (i < n) {
#if defined(__SSE2__)
        if (n - i >= 16) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            // The mask collects the top bit of all 16 bytes, so zero means pure ASCII. One byte of
            // 0x80 or above sends the block on to the narrower paths below.
            if (_mm_movemask_epi8(chunk) == 0) {
                if constexpr (kStore) {
                    const __m128i zero = _mm_setzero_si128();
                    // Interleaving with zero bytes widens each ASCII byte to one UTF-16 unit: 0x41
                    // followed by 0x00 is the little-endian unit 0x0041.
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_unpacklo_epi8(chunk, zero));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 8), _mm_unpackhi_epi8(chunk, zero));
                    d += 16;
                } else {
                    units += 16;
                }
                i += 16;
                continue;
            }
        }
#endif
        if (n - i >= 8) {
            uint64_t chunk;
            std::memcpy(&chunk, s + i, sizeof chunk);
            if ((chunk & 0x8080808080808080ULL) == 0) {
                if constexpr (kStore) {
                    for (int k = 0; k < 8; ++k) {
                        d[k] = s[i + k];
                    }
                    d += 8;
                } else {
                    units += 8;
                }
                i += 8;
                continue;
            }
        }
        const uint8_t c = s[i];
        if (c < 0x80) {
            put(c);
            i += 1;
        } else if (c < 0xC2) {
            // 0x80 to 0xBF are continuation bytes with no lead before them; 0xC0 and 0xC1 could
            // only begin overlong forms of ASCII.
            return -1;
        } else if (c < 0xE0) {
            if (n - i < 2 || !continuation(i + 1)) {
                return -1;
            }
            // Five bits from the lead and six from the continuation: C3 A9 gives (3 << 6) | 0x29 =
            // U+00E9.
            put(static_cast<char16_t>(((c & 0x1F) << 6) | (s[i + 1] & 0x3F)));
            i += 2;
        } else if (c < 0xF0) {
            if (n - i < 3 || !continuation(i + 1) || !continuation(i + 2)) {
                return -1;
            }
            const uint8_t c1 = s[i + 1];
            // After E0, a second byte below A0 would be an overlong form of a code point under
            // U+0800. After ED, one above 9F would encode a surrogate, U+D800 to U+DFFF.
            if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 > 0x9F)) {
                return -1;
            }
            put(static_cast<char16_t>(((c & 0x0F) << 12) | ((c1 & 0x3F) << 6) | (s[i + 2] & 0x3F)));
            i += 3;
        } else if (c < 0xF5) {
            if (n - i < 4 || !continuation(i + 1) || !continuation(i + 2) || !continuation(i + 3)) {
                return -1;
            }
            const uint8_t c1 = s[i + 1];
            // F0 90 starts at U+10000, so a smaller second byte is overlong; F4 8F ends at
            // U+10FFFF, so a larger one lies beyond Unicode.
            if ((c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 > 0x8F)) {
                return -1;
            }
            const char32_t cp = ((c & 0x07) << 18) | ((c1 & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F);
            // U+1F600 less 0x10000 is 0xF600: its upper ten bits, 0x3D, give D83D and its lower
            // ten, 0x200, give DE00.
            put(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            put(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
            i += 4;
        } else {
            return -1;
        }
    }
    if constexpr (kStore) {
        return d - out;
    } else {
        return static_cast<qsizetype>(units);
    }
}

} // namespace

bool valid(const uint8_t* s, size_t n) {
    return walkUtf8<false>(s, n, nullptr) >= 0;
}

bool decode(const uint8_t* s, size_t n, QString& out) {
    // n units are always enough, since sequences of one to three bytes yield one unit and four
    // bytes yield two. When the result is false, out holds unfinished text and must not be used.
    out = QString(static_cast<qsizetype>(n), Qt::Uninitialized);
    const qsizetype units = walkUtf8<true>(s, n, reinterpret_cast<char16_t*>(out.data()));
    if (units < 0) {
        return false;
    }
    out.truncate(units);
    return true;
}

size_t encode(const char16_t* s, size_t units, uint8_t* out) {
    uint8_t* d = out;
    const char16_t* const end = s + units;
    while (s < end) {
        const char32_t c = *s++;
        if (c < 0x80) {
            *d++ = static_cast<uint8_t>(c);
        } else if (c < 0x800) {
            *d++ = static_cast<uint8_t>(0xC0 | (c >> 6));
            *d++ = static_cast<uint8_t>(0x80 | (c & 0x3F));
        } else if (c >= 0xD800 && c <= 0xDBFF && s < end && *s >= 0xDC00 && *s <= 0xDFFF) {
            // The low surrogate is consumed here too, so a pair becomes four bytes for two units,
            // within the three bytes per unit the caller provides.
            const char32_t cp = 0x10000 + ((c - 0xD800) << 10) + (*s++ - 0xDC00);
            *d++ = static_cast<uint8_t>(0xF0 | (cp >> 18));
            *d++ = static_cast<uint8_t>(0x80 | ((cp >> 12) & 0x3F));
            *d++ = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
            *d++ = static_cast<uint8_t>(0x80 | (cp & 0x3F));
        } else {
            const char32_t cp = (c >= 0xD800 && c <= 0xDFFF) ? 0xFFFD : c;
            *d++ = static_cast<uint8_t>(0xE0 | (cp >> 12));
            *d++ = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
            *d++ = static_cast<uint8_t>(0x80 | (cp & 0x3F));
        }
    }
    return static_cast<size_t>(d - out);
}

} // namespace Utf8
