#pragma once

#include "Result.h"

#include <QString>

// The application's directories: the main directory, its box directory "hive" and its scratch directory "temp".
class OrviPaths {
public:
    // Sets the paths and creates the three directories (0700). An empty mainDir means the platform's
    // application data location; the command line passes its own.
    static Result<void> init(const QString& mainDir = {});

    static const QString& main() { return s_main; }
    static const QString& hive() { return s_hive; }
    static const QString& temp() { return s_temp; }

private:
    static QString s_main;
    static QString s_hive;
    static QString s_temp;
};
