#pragma once

#include "Result.h"

#include <QStringList>

// What a process holding the vault's secrets does first: no core file is ever written of it, and it is not
// dumpable, which also keeps other processes of the same user from attaching to it or reading its memory.
namespace ProcessHardening {

// Both steps are tried; the failure names each that did not take.
Result<void> apply();

} // namespace ProcessHardening
