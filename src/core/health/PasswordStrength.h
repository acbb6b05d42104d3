#pragma once

#include <QString>

// How hard a password is to guess, from zxcvbn's estimate of its entropy.
struct PasswordStrength {
    enum class Band { poor, weak, good, excellent };

    // The lower bounds, in bits, of the bands above poor. A guess costs 2^bits: below 40 bits an offline attacker
    // with one graphics card gets there within hours; from 100 bits no attacker does. The same cut-offs as the
    // strength meter people know from KeePassXC, so a password rated there is rated alike here.
    static constexpr double kWeakBits = 40.0;
    static constexpr double kGoodBits = 65.0;
    static constexpr double kExcellentBits = 100.0;

    double bits = 0.0;
    Band band = Band::poor;

    static PasswordStrength of(const QString& password);
    static Band bandOf(double bits);
    // "Poor", "Weak", "Good" or "Excellent".
    static QString name(Band band);
    // Poor and weak passwords are findings of the health check.
    bool isWeak() const { return band == Band::poor || band == Band::weak; }
};
