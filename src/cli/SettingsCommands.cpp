/*
 * Prints or changes one setting as text. Reading uses a service object of its own; writing uses
 * the registered one, so that must be registered first.
 */
#include "CliCommands.h"
#include "CliSupport.h"

#include "common/ServiceRegistry.h"
#include "settings/PersistenceService.h"

#include <iostream>

using CliSupport::toStd;

Result<void> CliCommands::get(const QStringList& operands) {
    const PersistenceService settings; // read without the start-up step, which would write
    auto value = settings.getAsText(operands.first());
    if (!value) {
        return value.failure();
    }
    m_out << toStd(value.value()) << "\n";
    return Result<void>::success();
}

// Needs two operands; their number is not checked here.
Result<void> CliCommands::set(const QStringList& operands) {
    return ServiceRegistry::global().find<PersistenceService>()->setFromText(operands[0], operands[1]);
}
