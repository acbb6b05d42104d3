#pragma once

#include <QString>

#include <optional>

// A text that may be absent (none), which is distinct from empty, in the room of one QString: none is the null
// QString and a present empty text a non-null one. std::optional<QString> costs 8 bytes more, three times in
// every field of every item. It reads like the std::optional it replaces.
class OptionalText {
public:
    OptionalText() = default;
    OptionalText(std::nullopt_t) {}
    OptionalText(const QString& text) : m_text(present(text)) {}
    OptionalText(QString&& text) : m_text(present(std::move(text))) {}
    OptionalText(const char16_t* text) : m_text(present(QString::fromUtf16(text))) {}
    OptionalText(const std::optional<QString>& text) : m_text(text ? present(*text) : QString()) {}

    OptionalText& operator=(std::nullopt_t) {
        m_text = QString();
        return *this;
    }

    bool has_value() const { return !m_text.isNull(); }
    explicit operator bool() const { return has_value(); }
    const QString& operator*() const { return m_text; }
    const QString* operator->() const { return &m_text; }
    QString value_or(const QString& fallback) const { return has_value() ? m_text : fallback; }
    void reset() { m_text = QString(); }

    operator std::optional<QString>() const { return has_value() ? std::optional<QString>(m_text) : std::nullopt; }

    friend bool operator==(const OptionalText& a, const OptionalText& b) {
        return a.has_value() == b.has_value() && a.m_text == b.m_text;
    }
    friend bool operator==(const OptionalText& a, const QString& b) { return a.has_value() && a.m_text == b; }
    // Without it std::optional's own comparison would take a none on the right as unequal to everything.
    friend bool operator==(const OptionalText& a, const std::optional<QString>& b) { return a == OptionalText(b); }

private:
    // An empty text that is not null: Qt points it at a static empty array, so it costs no allocation.
    static QString present(QString text) { return text.isNull() ? QString(0, Qt::Uninitialized) : text; }

    QString m_text;
};
