#include "CliCommands.h"
#include "StrictUtf8.h"
#include "common/ProcessHardening.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <iostream>

#include <unistd.h>

namespace {
// QCoreApplication::arguments() has already replaced bytes that are not UTF-8, so a setting or a file name would
// silently be stored as something else than what was typed: look at the bytes themselves first.
bool argumentsAreUtf8(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const QByteArrayView argument(argv[i]);
        if (!StrictUtf8::decode(argument)) {
            std::cerr << "orvi-cli: argument " << i << " (\"" << StrictUtf8::escaped(argument).toStdString()
                      << "\") is not valid UTF-8 text.\n";
            return false;
        }
    }
    return true;
}
} // namespace

int main(int argc, char** argv) {
    // Before a password, a seed phrase or a decrypted item is in memory.
    if (auto hardened = ProcessHardening::apply(); !hardened.ok()) {
        std::cerr << "orvi-cli: " << hardened.error().toStdString() << "\n";
    }
    if (!argumentsAreUtf8(argc, argv)) {
        return 2;
    }
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Orvi"));
    QCoreApplication::setOrganizationName(QStringLiteral("Orvi"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ORVI_VERSION));
    // The terminal shows only what the command prints; the engine's development log stays out of scripts'
    // output unless asked for.
    if (qEnvironmentVariableIsEmpty("ORVI_LOG")) {
        QLoggingCategory::setFilterRules(QStringLiteral("orvi=false"));
    }
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    CliCommands commands(std::cin, std::cout, std::cerr);
    commands.showProgress(::isatty(STDERR_FILENO) == 1);
    return commands.run(arguments);
}
