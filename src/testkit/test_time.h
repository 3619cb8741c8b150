#pragma once
// How long a test waits for a condition before it gives up. A wait ends as
// soon as its condition holds; only the ceiling grows with the machine's
// load, so that a busy machine (a sanitized build, every core taken) fails
// no test that a quiet one passes.

namespace ad::testkit {

// AD_TEST_TIME_FACTOR of the environment (when unset, the build's: 3 for a
// sanitized build, else 1), times the load per core when that is above 1.
double timeFactor();

// `ms` scaled by timeFactor().
int patience(int ms);

} // namespace ad::testkit
