#pragma once

#include "AbstractSetting.h"
#include "SettingsStore.h"

#include <QLocale>
#include <QStringList>

#include <cmath>
#include <limits>
#include <optional>

// How each setting type is stored in JSON and written as text. A stored value of another JSON type
// reads as absent, so a hand-edited file cannot make a setting hold a value of the wrong type.
template <typename T> struct SettingCodec;

template <> struct SettingCodec<bool> {
    static QString typeName() { return QStringLiteral("bool"); }
    static std::optional<bool> fromJson(const SettingsStore::Json& json) {
        return json.is_boolean() ? std::optional<bool>(json.get<bool>()) : std::nullopt;
    }
    static SettingsStore::Json toJson(bool value) { return value; }
    static std::optional<bool> fromText(const QString& text) {
        if (text == QLatin1String("true")) {
            return true;
        }
        if (text == QLatin1String("false")) {
            return false;
        }
        return std::nullopt;
    }
    static QString toText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
};

template <> struct SettingCodec<int> {
    static QString typeName() { return QStringLiteral("integer"); }
    static std::optional<int> fromJson(const SettingsStore::Json& json) {
        if (json.is_number_unsigned()) {
            const auto value = json.get<std::uint64_t>();
            return value <= std::uint64_t(std::numeric_limits<int>::max()) ? std::optional<int>(int(value))
                                                                           : std::nullopt;
        }
        if (json.is_number_integer()) {
            const auto value = json.get<std::int64_t>();
            const bool fits = value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max();
            return fits ? std::optional<int>(int(value)) : std::nullopt;
        }
        return std::nullopt;
    }
    static SettingsStore::Json toJson(int value) { return value; }
    static std::optional<int> fromText(const QString& text) {
        bool ok = false;
        const int value = text.trimmed().toInt(&ok);
        return ok ? std::optional<int>(value) : std::nullopt;
    }
    static QString toText(int value) { return QString::number(value); }
};

template <> struct SettingCodec<double> {
    static QString typeName() { return QStringLiteral("double"); }
    static std::optional<double> fromJson(const SettingsStore::Json& json) {
        return json.is_number() ? std::optional<double>(json.get<double>()) : std::nullopt;
    }
    static SettingsStore::Json toJson(double value) { return value; }
    // JSON has no infinity or NaN; such a value would come back as null.
    static std::optional<double> fromText(const QString& text) {
        bool ok = false;
        const double value = text.trimmed().toDouble(&ok);
        return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
    }
    static QString toText(double value) { return QString::number(value, 'g', QLocale::FloatingPointShortest); }
};

template <> struct SettingCodec<QString> {
    static QString typeName() { return QStringLiteral("text"); }
    static std::optional<QString> fromJson(const SettingsStore::Json& json) {
        return json.is_string() ? std::optional<QString>(QString::fromStdString(json.get<std::string>()))
                                : std::nullopt;
    }
    static SettingsStore::Json toJson(const QString& value) { return value.toStdString(); }
    static std::optional<QString> fromText(const QString& text) { return text; }
    static QString toText(const QString& value) { return value; }
};

// The values a setting admits beyond its type: for numbers an inclusive range, for texts a list of choices
// (empty: any text). A default-made limit admits every value of the type.
template <typename T> struct SettingLimits {
    T min = std::numeric_limits<T>::lowest();
    T max = std::numeric_limits<T>::max();
    // For sizes, where any positive amount is one but zero is none.
    bool aboveMin = false;

    bool admits(const T& value) const { return (aboveMin ? value > min : value >= min) && value <= max; }
    QString describe() const {
        if (aboveMin) {
            return QStringLiteral("above %1 and at most %2").arg(number(min), number(max));
        }
        return max == std::numeric_limits<T>::max() ? number(min) + QStringLiteral(" or more")
                                                    : QStringLiteral("from %1 to %2").arg(number(min), number(max));
    }

private:
    // Plain digits even for large doubles, where the settings' own text form would write 1e+05.
    static QString number(T value) {
        if constexpr (std::is_floating_point_v<T>) {
            return QString::number(value, 'f', QLocale::FloatingPointShortest);
        } else {
            return QString::number(value);
        }
    }
};

template <> struct SettingLimits<QString> {
    QStringList choices;

    bool admits(const QString& value) const { return choices.isEmpty() || choices.contains(value); }
    QString describe() const {
        return QStringLiteral("one of \"") + choices.join(QStringLiteral("\", \"")) + QLatin1Char('"');
    }
};

template <> struct SettingLimits<bool> {
    bool admits(bool) const { return true; }
    QString describe() const { return QStringLiteral("true or false"); }
};

// A read-write setting: reading gives the stored value or the default; writing stores the value in
// memory and durably in the file. The default itself is never written. A value outside the setting's
// limits is refused when written and reads as the default when found in the file.
template <typename T> class Setting final : public AbstractSetting {
    using Codec = SettingCodec<T>;

public:
    Setting(SettingsStore& store, QString key, T defaultValue, SettingLimits<T> limits = {})
        : AbstractSetting(std::move(key)), m_store(store), m_default(std::move(defaultValue)),
          m_limits(std::move(limits)) {}

    const T& defaultValue() const { return m_default; }
    const SettingLimits<T>& limits() const { return m_limits; }

    T get() const {
        const SettingsStore::Json* stored = m_store.find(key());
        if (!stored) {
            return m_default;
        }
        const std::optional<T> value = Codec::fromJson(*stored);
        return value && m_limits.admits(*value) ? *value : m_default;
    }

    Result<void> set(const T& value) {
        if (auto admitted = admit(value); !admitted) {
            return admitted;
        }
        return m_store.write(key(), Codec::toJson(value));
    }

    // set, with the file written on a worker: the value reads back at once, and the task ends once it is durable
    // (SettingsStore::writeInBackground).
    QCoro::Task<Result<void>> setInBackground(T value) {
        if (auto admitted = admit(value); !admitted) {
            co_return admitted;
        }
        co_return co_await m_store.writeInBackground(key(), Codec::toJson(value));
    }

    QString typeName() const override { return Codec::typeName(); }
    bool isStored() const override { return m_store.contains(key()); }
    QString text() const override { return Codec::toText(get()); }

    Result<void> setText(const QString& text) override {
        const std::optional<T> value = Codec::fromText(text);
        if (!value) {
            return Result<void>::fail(QStringLiteral("The setting \"%1\" needs a value of type %2, not \"%3\".")
                                          .arg(key(), typeName(), text));
        }
        return set(*value);
    }

private:
    Result<void> admit(const T& value) const {
        if constexpr (std::is_floating_point_v<T>) {
            if (!std::isfinite(value)) {
                return Result<void>::fail(QStringLiteral("The setting \"%1\" needs a finite number.").arg(key()));
            }
        }
        if (!m_limits.admits(value)) {
            return Result<void>::fail(QStringLiteral("The setting \"%1\" must be %2, not \"%3\".")
                                          .arg(key(), m_limits.describe(), Codec::toText(value)));
        }
        return Result<void>::success();
    }

    SettingsStore& m_store;
    T m_default;
    SettingLimits<T> m_limits;
};
