#pragma once
// Writing a file safely: the content goes to a temporary file beside the old one first, which
// then takes the place of the old file in one rename. A failure while writing leaves the old
// file (or no file) under the name, never a half-written one.
//
// Every save has a temporary file of its own ("NAME.<pid>-<n>.TMP", created exclusively: a file
// of that name, a user's own among them, is never touched), so two saves at the same time, of
// one name or of two names sharing a base name, in two threads or two processes, each put
// their own complete content in place. A symbolic link is followed: the file it points to is
// replaced and the link stays a link. The new file has the owner and permissions of the old
// one (as far as the system lets us), and its data is on the disk before the rename.
#include <functional>
#include <string>
#include <string_view>

#include "core/VXStream.h"

namespace elx {

// Calls `write` with the temporary name, then puts that file in place of `path`. What `write`
// throws is passed on after the temporary is removed; a file that cannot be created or written
// to the disk fails with EVXObj "Cannot write file NAME: reason". Over a write-protected file
// it fails with EVXObj "Could not delete old file: " (the complete temporary stays); a rename
// that fails twice fails with EVXObj "Could not rename file: " TEMP " -> " NAME (the temporary
// stays under that name). The rename lines go to `log` (empty: the application log) and the
// console service.
void SaveFileSafely(const std::string& path, const std::function<void(const std::string& tempPath)>& write,
                    const std::function<void(std::string_view)>& log = {});

// The same with a stream on the temporary file (its errors name `path`), flushed, written to
// the disk and closed before the rename.
void SaveStreamSafely(const std::string& path, const std::function<void(TVXStream& out)>& write,
                      const std::function<void(std::string_view)>& log = {});

}  // namespace elx
