#pragma once

#include "records/HiveMetadata.h"

class Console;
class PersistenceService;

// The vault metadata this device goes by: the one stored in the "vault metadata" setting, or a fresh record when
// none is stored or the stored text cannot be read (said on console). Nothing is written.
HiveMetadata storedOrFreshMetadata(const PersistenceService* persistence, const Console& console);
