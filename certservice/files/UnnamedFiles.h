#pragma once

// For white-box tests of the whole-file writer only.

namespace certservice::files {

// false: the writer uses a named temporary file, as on a file system that
// has no unnamed files (O_TMPFILE). true again for the usual way.
void AllowUnnamedFiles(bool allowed);

}  // namespace certservice::files
