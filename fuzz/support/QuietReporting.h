#pragma once

namespace fuzzsupport {

// Replaces the analytics client and the error-reporting hub with ones that record and send
// nothing, so a target can run the models' code paths that track events or report errors.
void installQuietReporting();

} // namespace fuzzsupport
