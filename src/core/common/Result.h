#pragma once

#include <QString>

#include <cassert>
#include <optional>
#include <utility>
#include <variant>

// What a failure means beyond its words, for the few callers that act on it. Set only where the cause is certain
// (a server's status code, never a text that might say so), and kept when a failure is passed along as it is.
enum class FailureKind {
    other,
    // The server said, by its status, that the object asked for does not exist.
    notFound,
};

// A failure: a message a person can read.
struct Failure {
    QString message;
    FailureKind kind = FailureKind::other;
};

// The outcome of an operation that can fail: a success value or a Failure.
// Callers test which side they hold before using it; using the other side is a programming error.
template <typename T> class [[nodiscard]] Result {
public:
    Result(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    Result(Failure failure) : m_state(std::in_place_index<1>, std::move(failure)) {}

    static Result fail(const QString& message, FailureKind kind = FailureKind::other) {
        return Result(Failure{message, kind});
    }

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & {
        assert(ok());
        return std::get<0>(m_state);
    }
    const T& value() const& {
        assert(ok());
        return std::get<0>(m_state);
    }
    T&& value() && {
        assert(ok());
        return std::get<0>(std::move(m_state));
    }
    const QString& error() const {
        assert(!ok());
        return std::get<1>(m_state).message;
    }
    Failure failure() const { return std::get<1>(m_state); }
    FailureKind failureKind() const {
        assert(!ok());
        return std::get<1>(m_state).kind;
    }

private:
    std::variant<T, Failure> m_state;
};

template <> class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Failure failure) : m_failure(std::move(failure)) {}

    static Result fail(const QString& message, FailureKind kind = FailureKind::other) {
        return Result(Failure{message, kind});
    }
    static Result success() { return Result(); }

    bool ok() const { return !m_failure.has_value(); }
    explicit operator bool() const { return ok(); }
    const QString& error() const {
        assert(!ok());
        return m_failure->message;
    }
    Failure failure() const { return *m_failure; }
    FailureKind failureKind() const {
        assert(!ok());
        return m_failure->kind;
    }

private:
    std::optional<Failure> m_failure;
};
