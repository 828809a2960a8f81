#pragma once
// Resets what the libraries a test program links keep in memory between calls, so the next
// test starts as a fresh process would.

namespace testsupport {

void ResetLibraryCaches();

} // namespace testsupport
