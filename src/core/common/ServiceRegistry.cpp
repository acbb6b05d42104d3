/*
 * Provides the process-wide registry, built on the first call to global().
 */
#include "ServiceRegistry.h"

ServiceRegistry& ServiceRegistry::global() {
    static ServiceRegistry registry;
    return registry;
}
