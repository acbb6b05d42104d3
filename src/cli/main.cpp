#include "CliCommands.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <iostream>

int main(int argc, char** argv) {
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
    return commands.run(arguments);
}
