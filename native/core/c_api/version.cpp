/*
 * Gives C callers the version as a literal they never free.
 */
#include "core/quorvelle_native.h"

extern "C" const char* qv_version(void) { return "0.3.0"; }
