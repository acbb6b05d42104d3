#pragma once

#include "HiveOrviField.h"

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <vector>

// An item's fields, read like the std::vector<HiveOrviField> they replace. An item read from a box holds its
// fields as the bytes the box stored them in (UTF-8) and decodes them the first time anyone reads them: the vault's
// list needs only an item's title, category and flags, and the fields decoded cost two or three times their bytes
// (a record and a UTF-16 text per field). Most of those bytes are the same in every item of a category (the field
// names, types, labels and the encoding's own marks): that part, the shape, is kept once for all the items that
// share it, and each item keeps only its values. Reading, on any number of threads at once, decodes once and keeps
// the result; changing them (any non-const access) decodes them first and lets the bytes go. The bytes were
// checked when the box was read, so decoding them cannot fail.
class ItemFields {
public:
    using List = std::vector<HiveOrviField>;
    using value_type = HiveOrviField;
    using size_type = List::size_type;
    using iterator = List::iterator;
    using const_iterator = List::const_iterator;
    // Decodes bytes that `stored` was given; never fails for them.
    using Decoder = List (*)(std::span<const uint8_t> bytes);

    ItemFields() = default;
    ItemFields(List list);
    ItemFields(std::initializer_list<HiveOrviField> list) : ItemFields(List(list)) {}
    // What the field lists of many items have in common: their encoding with the values cut out, and where each
    // value was (a value is its length and its bytes, as the encoding writes a text).
    struct Shape {
        std::vector<uint8_t> skeleton;
        std::vector<uint32_t> cuts;
        bool operator==(const Shape&) const = default;
    };

    // Fields still in the box's encoding (a list's payload, after its tag), which decoder turns into the list.
    static ItemFields stored(std::span<const uint8_t> bytes, Decoder decoder);
    // The same, kept as a shape and the values that go into its cuts: the pieces [begin, end) of the payload, in order.
    static ItemFields stored(std::shared_ptr<const Shape> shape, std::span<const uint8_t> payload,
                             std::span<const std::pair<uint32_t, uint32_t>> values, Decoder decoder);

    ItemFields(const ItemFields& other);
    ItemFields(ItemFields&& other) noexcept;
    ItemFields& operator=(const ItemFields& other);
    ItemFields& operator=(ItemFields&& other) noexcept;
    ~ItemFields();

    // ---- reading (decodes once, on any thread) ----
    const List& list() const;
    operator const List&() const { return list(); }
    const_iterator begin() const { return list().begin(); }
    const_iterator end() const { return list().end(); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    size_type size() const { return list().size(); }
    bool empty() const { return list().empty(); }
    const HiveOrviField& operator[](size_type i) const { return list()[i]; }
    const HiveOrviField& at(size_type i) const { return list().at(i); }
    const HiveOrviField& front() const { return list().front(); }
    const HiveOrviField& back() const { return list().back(); }

    // Whether the fields are as the box stored them: nobody changed them since it was read.
    bool isStored() const { return m_bytes != nullptr; }
    // Appends the bytes the fields are stored in (only when isStored()).
    void appendStored(std::vector<uint8_t>& out) const;
    // Whether they have been decoded (the list is held beside the bytes, or instead of them).
    bool decoded() const { return m_list.load(std::memory_order_acquire) != nullptr || !m_bytes; }

    // ---- changing (one owner, one thread) ----
    List& edit();
    iterator begin() { return edit().begin(); }
    iterator end() { return edit().end(); }
    HiveOrviField& operator[](size_type i) { return edit()[i]; }
    HiveOrviField& front() { return edit().front(); }
    HiveOrviField& back() { return edit().back(); }
    void push_back(const HiveOrviField& field) { edit().push_back(field); }
    void push_back(HiveOrviField&& field) { edit().push_back(std::move(field)); }
    template <typename... Args> HiveOrviField& emplace_back(Args&&... args) {
        return edit().emplace_back(std::forward<Args>(args)...);
    }
    template <typename... Args> iterator insert(const_iterator at, Args&&... args) {
        return edit().insert(at, std::forward<Args>(args)...);
    }
    iterator erase(const_iterator at) { return edit().erase(at); }
    iterator erase(const_iterator first, const_iterator last) { return edit().erase(first, last); }
    void clear() { edit().clear(); }
    void reserve(size_type n) { edit().reserve(n); }
    void resize(size_type n) { edit().resize(n); }

    // Equal fields. Stored bytes that are equal are equal fields, without decoding either.
    friend bool operator==(const ItemFields& a, const ItemFields& b);
    friend bool operator==(const ItemFields& a, const List& b) { return a.list() == b; }

private:
    void swap(ItemFields& other) noexcept;
    List decodeStored() const;

    // The whole payload, or with a shape only its values.
    std::shared_ptr<const Shape> m_shape;
    std::shared_ptr<const uint8_t[]> m_bytes;
    uint32_t m_size = 0;
    Decoder m_decoder = nullptr;
    // Owned; set once by the first read of stored fields (whichever thread wins), or by edit().
    mutable std::atomic<List*> m_list{nullptr};
};
