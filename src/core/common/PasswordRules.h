#pragma once

#include <QString>

#include <optional>

// The rules a vault password must meet, shared by the screens and the command line.
namespace PasswordRules {

inline constexpr int kMinLength = 8;
inline constexpr int kMaxLength = 100;

// The first failing rule's message, or none when the password is acceptable.
std::optional<QString> validate(const std::optional<QString>& password);

} // namespace PasswordRules
