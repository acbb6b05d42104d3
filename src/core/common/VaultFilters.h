#pragma once

// Implemented by whatever holds the vault browser's filters; the vault reset clears them through the
// service registry, so the engine does not depend on the screens.
class VaultFilters {
public:
    virtual ~VaultFilters() = default;
    virtual void clearFilters() = 0;
};
