#pragma once
// Writing a file safely: the content goes to a ".TMP" sibling first, which then takes the
// place of the old file in one rename. A failure while writing leaves the old file (or no file)
// under the name, never a half-written one.
#include <functional>
#include <string>
#include <string_view>

#include "core/VXStream.h"

namespace elx {

// The temporary sibling a safe save writes first: the name with its extension replaced by
// ".TMP" (a name that already ends in ".TMP" gets a second one).
std::string SafeSaveTempName(const std::string& path);

// Calls `write` with the temporary name, then puts that file in place of `path`. What `write`
// throws is passed on after the temporary is removed. Over a write-protected file it fails with
// EVXObj "Could not delete old file: " (the complete temporary stays); a rename that fails twice
// fails with EVXObj "Could not rename file: ". The rename lines go to `log` (empty: the
// application log).
void SaveFileSafely(const std::string& path, const std::function<void(const std::string& tempPath)>& write,
                    const std::function<void(std::string_view)>& log = {});

// The same with a stream on the temporary file, flushed and closed before the rename.
void SaveStreamSafely(const std::string& path, const std::function<void(TVXStream& out)>& write,
                      const std::function<void(std::string_view)>& log = {});

}  // namespace elx
