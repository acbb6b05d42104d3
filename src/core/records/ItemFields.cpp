/*
 * Keeps a field list in one of two forms, encoded bytes or a decoded list, and moves between them
 * on demand. Both stored() overloads fill only the bytes; the first list() call decodes them and
 * publishes the result through the atomic m_list, leaving the bytes in place. edit() also ends
 * with a list but drops the bytes, so appendStored() applies only until then. With neither bytes
 * nor list, the object reads as empty.
 */
#include "ItemFields.h"

#include <cstring>

namespace {

const ItemFields::List& emptyList() {
    // Never destroyed: items held in static storage may outlive any static of this function.
    static const auto* const list = new ItemFields::List();
    return *list;
}

} // namespace

// An empty list allocates nothing: m_list stays null and list() answers with the shared empty one.
ItemFields::ItemFields(List list) {
    if (!list.empty()) {
        m_list.store(new List(std::move(list)), std::memory_order_relaxed);
    }
}

ItemFields ItemFields::stored(std::span<const uint8_t> bytes, Decoder decoder) {
    ItemFields fields;
    auto buffer = std::make_shared_for_overwrite<uint8_t[]>(bytes.size());
    std::memcpy(buffer.get(), bytes.data(), bytes.size());
    fields.m_bytes = std::move(buffer);
    fields.m_size = static_cast<uint32_t>(bytes.size());
    fields.m_decoder = decoder;
    return fields;
}

// Each range must cover a value's 4-byte length as well as its text, because appendStored() finds
// the end of each value from that prefix. Ranges (4,11) and (20,26) give a buffer of 7 + 6 = 13
// bytes.
ItemFields ItemFields::stored(std::shared_ptr<const Shape> shape, std::span<const uint8_t> payload,
                              std::span<const std::pair<uint32_t, uint32_t>> values, Decoder decoder) {
    size_t size = 0;
    for (const auto& [begin, end] : values) {
        size += end - begin;
    }
    // Copied straight from the payload into the item's own buffer: no other copy of the values is left behind.
    auto buffer = std::make_shared_for_overwrite<uint8_t[]>(size);
    uint8_t* at = buffer.get();
    for (const auto& [begin, end] : values) {
        std::memcpy(at, payload.data() + begin, end - begin);
        at += end - begin;
    }
    ItemFields fields;
    fields.m_shape = std::move(shape);
    fields.m_bytes = std::move(buffer);
    fields.m_size = static_cast<uint32_t>(size);
    fields.m_decoder = decoder;
    return fields;
}

void ItemFields::appendStored(std::vector<uint8_t>& out) const {
    const uint8_t* const bytes = m_bytes.get();
    if (!m_shape) {
        out.insert(out.end(), bytes, bytes + m_size);
        return;
    }
    const std::vector<uint8_t>& skeleton = m_shape->skeleton;
    size_t from = 0;
    size_t value = 0;
    // Cuts are offsets into the skeleton, in ascending order, one per value. Skeleton ABCD with
    // cut 2 and a value of length 3, xyz, yields AB, the four length bytes, xyz, then CD from the
    // insert after the loop.
    for (const uint32_t cut : m_shape->cuts) {
        out.insert(out.end(), skeleton.begin() + std::ptrdiff_t(from), skeleton.begin() + std::ptrdiff_t(cut));
        uint32_t length = 0;
        // Copied out rather than read through a cast, since a value can start at an unaligned
        // offset.
        std::memcpy(&length, bytes + value, sizeof length);
        const size_t end = value + sizeof length + length;
        out.insert(out.end(), bytes + value, bytes + end);
        value = end;
        from = cut;
    }
    out.insert(out.end(), skeleton.begin() + std::ptrdiff_t(from), skeleton.end());
}

ItemFields::List ItemFields::decodeStored() const {
    if (!m_shape) {
        return m_decoder({m_bytes.get(), m_size});
    }
    std::vector<uint8_t> payload;
    // Skeleton plus values is the exact final size, so the appends never reallocate.
    payload.reserve(m_shape->skeleton.size() + m_size);
    appendStored(payload);
    return m_decoder(payload);
}

ItemFields::ItemFields(const ItemFields& other)
    : m_shape(other.m_shape), m_bytes(other.m_bytes), m_size(other.m_size), m_decoder(other.m_decoder) {
    // Stored fields are shared and decoded again when read; only a list without bytes behind it is copied.
    if (!m_bytes) {
        if (const List* list = other.m_list.load(std::memory_order_acquire)) {
            m_list.store(new List(*list), std::memory_order_relaxed);
        }
    }
}

// The source is left with neither bytes nor list, so it reads as empty and its destructor frees
// nothing.
ItemFields::ItemFields(ItemFields&& other) noexcept
    : m_shape(std::move(other.m_shape)), m_bytes(std::move(other.m_bytes)), m_size(std::exchange(other.m_size, 0)),
      m_decoder(std::exchange(other.m_decoder, nullptr)),
      m_list(other.m_list.exchange(nullptr, std::memory_order_acq_rel)) {}

ItemFields& ItemFields::operator=(const ItemFields& other) {
    if (this != &other) {
        // The copy is complete before the swap, so an allocation that throws leaves this object
        // unchanged; the old contents go with the temporary.
        ItemFields copy(other);
        swap(copy);
    }
    return *this;
}

ItemFields& ItemFields::operator=(ItemFields&& other) noexcept {
    if (this != &other) {
        ItemFields moved(std::move(other));
        swap(moved);
    }
    return *this;
}

ItemFields::~ItemFields() {
    delete m_list.load(std::memory_order_acquire);
}

// The two list pointers are exchanged in separate steps, so no other thread may use either object
// meanwhile.
void ItemFields::swap(ItemFields& other) noexcept {
    std::swap(m_shape, other.m_shape);
    std::swap(m_bytes, other.m_bytes);
    std::swap(m_size, other.m_size);
    std::swap(m_decoder, other.m_decoder);
    List* mine = m_list.load(std::memory_order_acquire);
    m_list.store(other.m_list.load(std::memory_order_acquire), std::memory_order_release);
    other.m_list.store(mine, std::memory_order_release);
}

const ItemFields::List& ItemFields::list() const {
    if (const List* list = m_list.load(std::memory_order_acquire)) {
        return *list;
    }
    if (!m_bytes) {
        return emptyList();
    }
    // Two threads may both decode; one list is kept and the other is let go.
    auto* decoded = new List(decodeStored());
    List* expected = nullptr;
    if (m_list.compare_exchange_strong(expected, decoded, std::memory_order_acq_rel)) {
        return *decoded;
    }
    delete decoded;
    // The failed exchange has put the winning thread's list into expected, so both threads return
    // the same object.
    return *expected;
}

ItemFields::List& ItemFields::edit() {
    List* list = m_list.load(std::memory_order_acquire);
    if (!list) {
        // Decoding has to come before the resets below, as it needs the shape, bytes and decoder.
        // The shared empty list can't be handed out for changes, hence a new one.
        list = m_bytes ? new List(decodeStored()) : new List();
        m_list.store(list, std::memory_order_release);
    }
    // Changed, the list no longer matches the bytes.
    m_shape.reset();
    m_bytes.reset();
    m_size = 0;
    m_decoder = nullptr;
    return *list;
}

bool operator==(const ItemFields& a, const ItemFields& b) {
    // Value bytes alone prove nothing, as the same values under different shapes are different
    // fields. A mismatch here doesn't mean unequal either: it falls through to comparing decoded
    // lists, which both sides then keep.
    const bool sameShape = a.m_shape == b.m_shape || (a.m_shape && b.m_shape && *a.m_shape == *b.m_shape);
    if (a.m_bytes && b.m_bytes && sameShape && a.m_size == b.m_size &&
        std::memcmp(a.m_bytes.get(), b.m_bytes.get(), a.m_size) == 0) {
        return true;
    }
    return a.list() == b.list();
}
