#include "CliCommands.h"

#include <QCoreApplication>

#include <iostream>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Orvi"));
    QCoreApplication::setOrganizationName(QStringLiteral("Orvi"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ORVI_VERSION));
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    CliCommands commands(std::cin, std::cout, std::cerr);
    return commands.run(arguments);
}
