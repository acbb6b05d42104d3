#pragma once

#include <QString>

// How hard a password is to guess, from zxcvbn's estimate of its entropy.
struct PasswordStrength {
    enum class Band { poor, weak, good, excellent };

    // The lower bounds, in bits, of the bands above poor. Finding a password takes up to 2^bits guesses: below 40
    // bits an offline attacker with one graphics card gets there within minutes; below 65 bits, within a year of a
    // large cluster on a fast hash; from 100 bits no attacker does.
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
