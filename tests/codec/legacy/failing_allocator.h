// This test program's own operator new, which can be told to fail one allocation; the legacy
// decoder must turn such a failure into a status code. It serves every test of the program.
#pragma once

namespace legacy_test {

// The `n`-th allocation from now fails (0: the next one), once.
void FailAllocation(long n);
// Stops failing; true when an allocation failed since FailAllocation.
bool StopFailing();

}  // namespace legacy_test
