#pragma once

#include "Result.h"

#include <QString>

// The application's directories: the main directory, its box directory "hive" and its scratch directory "temp".
class OrviPaths {
public:
    // Whether opening the paths may change the disk: a command that only reads passes readOnly.
    enum class Use { readWrite, readOnly };

    // The main directory when none is given, the same for the application and orvi-cli whatever names
    // they give themselves: "orvi/orvi" in the platform's data location (~/.local/share/orvi/orvi).
    static QString defaultMain();
    // Where earlier builds of orvi-cli kept their vault (~/.local/share/Orvi/Orvi).
    static QString legacyMain();

    // Sets the paths and, unless the use is read-only, creates the missing directories. An empty mainDir means
    // defaultMain(); when only the legacy folder exists, it is moved there once (read-only use reads it where
    // it is instead).
    static Result<void> init(const QString& mainDir = {}, Use use = Use::readWrite);
    // Creates whichever of the three directories is missing, 0700; existing ones keep their mode.
    static Result<void> createDirectories();

    static const QString& main() { return s_main; }
    static const QString& hive() { return s_hive; }
    static const QString& temp() { return s_temp; }

private:
    static Result<QString> resolveDefault(Use use);

    static QString s_main;
    static QString s_hive;
    static QString s_temp;
};
