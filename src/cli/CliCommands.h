#pragma once

#include "common/Result.h"

#include <QStringList>

#include <iosfwd>
#include <memory>

class Wallet;
class Box;

// The engine's commands for a terminal. Secrets arrive on the input stream, one per line, never as arguments.
class CliCommands {
public:
    CliCommands(std::istream& in, std::ostream& out, std::ostream& err) : m_in(in), m_out(out), m_err(err) {}

    // Runs one command line (without the program name); returns the process exit status.
    int run(const QStringList& arguments);

    static QString usage();

private:
    using Command = Result<void> (CliCommands::*)(const QStringList& operands);

    Result<void> mnemonic(const QStringList& operands);
    Result<void> init(const QStringList& operands);
    Result<void> address(const QStringList& operands);
    Result<void> list(const QStringList& operands);
    Result<void> add(const QStringList& operands);
    Result<void> exportVault(const QStringList& operands);
    Result<void> importVault(const QStringList& operands);
    Result<void> get(const QStringList& operands);
    Result<void> set(const QStringList& operands);
    Result<void> sync(const QStringList& operands);

    // One line of input without its line break; fails at end of input with a message naming what was expected.
    Result<QString> readSecretLine(const QString& what);
    Result<std::shared_ptr<const Wallet>> unlock();
    Result<Box*> openVault();
    Result<void> requireVault() const;
    Result<void> prepareEngine(const QString& dataDir);

    std::istream& m_in;
    std::ostream& m_out;
    std::ostream& m_err;
};
