#pragma once

#include "common/Result.h"

#include <QString>

// A setting seen by its key alone: its value as text, for the command line's "get" and "set".
class AbstractSetting {
public:
    explicit AbstractSetting(QString key) : m_key(std::move(key)) {}
    AbstractSetting(const AbstractSetting&) = delete;
    AbstractSetting& operator=(const AbstractSetting&) = delete;
    virtual ~AbstractSetting() = default;

    const QString& key() const { return m_key; }
    // "text", "integer", "double" or "bool".
    virtual QString typeName() const = 0;
    virtual bool isStored() const = 0;
    // The value read (stored or default) written as text: true/false, a decimal number or the text itself.
    virtual QString text() const = 0;
    // Parses text as the setting's type and stores it; text that is not of that type is refused.
    virtual Result<void> setText(const QString& text) = 0;

private:
    QString m_key;
};
