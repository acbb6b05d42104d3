/*
 * Defines the process-wide statics: no wallet at first, time lock enabled.
 */
#include "Globals.h"

std::shared_ptr<const Wallet> Globals::wallet;
bool Globals::timeLockEnabled = true;
