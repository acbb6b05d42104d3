#pragma once

#include <memory>
#include <utility>

// A read-only record that many items hold the same copy of. The device and build that wrote an item repeat in
// nearly every item of a vault; each item holding its own nine texts cost about 200 bytes, where a pointer to one
// shared copy costs 16. Changing it replaces the copy (or, through edit(), copies it first when others share it),
// so no item ever sees another's change.
template <typename T> class SharedRecord {
public:
    SharedRecord() : m_record(blank()) {}
    SharedRecord(T record) : m_record(std::make_shared<T>(std::move(record))) {}

    const T& operator*() const { return *m_record; }
    const T* operator->() const { return m_record.get(); }
    const std::shared_ptr<const T>& shared() const { return m_record; }

    // The record to change in place, no longer shared with anyone.
    T& edit() {
        if (m_record.use_count() != 1) {
            m_record = std::make_shared<T>(*m_record);
        }
        // Every record here was made non-const (make_shared<T>), so writing through it is sound.
        return const_cast<T&>(*m_record);
    }

    friend bool operator==(const SharedRecord& a, const SharedRecord& b) {
        return a.m_record == b.m_record || *a.m_record == *b.m_record;
    }

private:
    // Never destroyed: items held in static storage may outlive any static of this function.
    static const std::shared_ptr<const T>& blank() {
        static const auto* const record = new std::shared_ptr<const T>(std::make_shared<T>());
        return *record;
    }

    std::shared_ptr<const T> m_record;
};
