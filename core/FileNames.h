#pragma once
// File names: extensions compared upper-cased, files found in any case (names the program
// gives in one case may have been written in another).
#include <string>

namespace elx {

// ".B" for "dir/run.b"; empty when the name has no extension.
std::string UpperFileExt(const std::string& name);
// The name with its extension replaced (or added): ("dir/run.b", ".VXF") -> "dir/run.VXF".
std::string ChangeFileExt(const std::string& name, const std::string& ext);
// `dir`/`name` when it exists, else the entry of `dir` whose name matches it without regard to
// case, else `dir`/`name` all the same (the caller finds it missing).
std::string FindFileNoCase(const std::string& dir, const std::string& name);

}  // namespace elx
