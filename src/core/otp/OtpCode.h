#pragma once

#include "OtpUri.h"

#include "common/Result.h"

#include <QString>

// One-time codes: HOTP (RFC 4226) over HMAC-SHA1/256/512, TOTP (RFC 6238) on top of it, and Steam Guard's
// five-character form of the same TOTP.
namespace OtpCode {

// The HOTP value of counter, as digits decimal digits with leading zeros. Fails only when the hash library does.
Result<QString> hotp(const Botan::secure_vector<uint8_t>& secret, quint64 counter, OtpAlgorithm algorithm, int digits);

// The TOTP time step of unixTime (seconds since 1970, UTC); times before 1970 count as step 0.
quint64 timeStep(qint64 unixTime, qint64 period);

// The code of otp at unixTime: its counter for HOTP (the time is not used), its time step for TOTP, in Steam's
// alphabet when otp is a Steam code.
Result<QString> at(const OtpUri& otp, qint64 unixTime);

// Whole seconds until the TOTP code of unixTime changes: period at the start of a step, 1 in its last second.
int secondsLeft(const OtpUri& otp, qint64 unixTime);

} // namespace OtpCode
