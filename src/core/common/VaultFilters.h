#pragma once

// Implemented by whatever holds the vault browser's filters, found through the service registry: the vault reset
// clears them, and a new item starts in the group and with the marks the browser is showing, without the engine or
// another screen depending on the browser.
class VaultFilters {
public:
    virtual ~VaultFilters() = default;
    virtual void clearFilters() = 0;
    // The selected group (0 for the first) and whether only favourites or only protected items are shown; a holder
    // that has no such filter shows the first group, unfiltered.
    virtual int groupIndex() const { return 0; }
    virtual bool favoritesFilter() const { return false; }
    virtual bool protectedFilter() const { return false; }
};
