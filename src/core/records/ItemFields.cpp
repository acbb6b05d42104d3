#include "ItemFields.h"

#include <cstring>

namespace {

const ItemFields::List& emptyList() {
    // Never destroyed: items held in static storage may outlive any static of this function.
    static const auto* const list = new ItemFields::List();
    return *list;
}

} // namespace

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

ItemFields::ItemFields(const ItemFields& other)
    : m_bytes(other.m_bytes), m_size(other.m_size), m_decoder(other.m_decoder) {
    // Stored fields are shared and decoded again when read; only a list without bytes behind it is copied.
    if (!m_bytes) {
        if (const List* list = other.m_list.load(std::memory_order_acquire)) {
            m_list.store(new List(*list), std::memory_order_relaxed);
        }
    }
}

ItemFields::ItemFields(ItemFields&& other) noexcept
    : m_bytes(std::move(other.m_bytes)), m_size(std::exchange(other.m_size, 0)),
      m_decoder(std::exchange(other.m_decoder, nullptr)),
      m_list(other.m_list.exchange(nullptr, std::memory_order_acq_rel)) {}

ItemFields& ItemFields::operator=(const ItemFields& other) {
    if (this != &other) {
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

void ItemFields::swap(ItemFields& other) noexcept {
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
    auto* decoded = new List(m_decoder({m_bytes.get(), m_size}));
    List* expected = nullptr;
    if (m_list.compare_exchange_strong(expected, decoded, std::memory_order_acq_rel)) {
        return *decoded;
    }
    delete decoded;
    return *expected;
}

ItemFields::List& ItemFields::edit() {
    List* list = m_list.load(std::memory_order_acquire);
    if (!list) {
        list = m_bytes ? new List(m_decoder({m_bytes.get(), m_size})) : new List();
        m_list.store(list, std::memory_order_release);
    }
    // Changed, the list no longer matches the bytes.
    m_bytes.reset();
    m_size = 0;
    m_decoder = nullptr;
    return *list;
}

bool operator==(const ItemFields& a, const ItemFields& b) {
    const auto left = a.storedBytes();
    const auto right = b.storedBytes();
    if (!left.empty() && left.size() == right.size() && std::memcmp(left.data(), right.data(), left.size()) == 0) {
        return true;
    }
    return a.list() == b.list();
}
