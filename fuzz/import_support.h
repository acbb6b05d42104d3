#pragma once

#include "common/ServiceRegistry.h"
#include "config/ConfigService.h"
#include "migrate/ItemImport.h"

#include <memory>

// What the fuzz targets of other managers' exports share: a source that reads is planned as an import would be (each
// entry mapped onto its category's template, duplicates told apart), so the mapping sees every shape a reader lets
// through, and the report is written.
namespace FuzzImport {

inline void plan(const Result<ImportedSource>& source) {
    // The templates are the shipped ones, loaded once: they are no part of the input.
    static const bool loaded = [] {
        auto config = std::make_shared<ConfigService>();
        const bool populated = config->populate().ok();
        ServiceRegistry::global().put<ConfigService>(config);
        return populated;
    }();
    if (!loaded) {
        __builtin_trap();
    }
    if (!source) {
        return;
    }
    for (auto choice : {ItemImport::Duplicates::skip, ItemImport::Duplicates::keep}) {
        auto planned = ItemImport::plan(source.value(), {}, choice);
        if (planned) {
            (void)ItemImport::report(planned.value(), false);
        }
    }
}

} // namespace FuzzImport
