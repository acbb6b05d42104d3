#pragma once

#include "Result.h"

#include <QString>

// A tagged logger: every line is the tag, ": " and the message. Only development builds print.
class Console {
public:
    enum class Level { info, warning, error, wtf, nothing };

    explicit Console(QString tag) : m_tag(std::move(tag)) {}

    const QString& tag() const { return m_tag; }

    // Refuses Level::nothing, which is not a level a message can have.
    Result<void> log(Level level, const QString& message) const;

    void info(const QString& message) const { (void)log(Level::info, message); }
    void warning(const QString& message) const { (void)log(Level::warning, message); }
    void error(const QString& message) const { (void)log(Level::error, message); }
    void wtf(const QString& message) const { (void)log(Level::wtf, message); }

private:
    QString m_tag;
};
