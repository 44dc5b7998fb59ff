#pragma once
// Where elx keeps its own files (the export/import definitions, the folders of the options):
// never beside the executable, which may be installed read-only and is shared by every user.
#include <string>

namespace elx {

// The application directory of a run: `option` (--appdir) when given, else the environment
// variable ELUTRIX_APPDIR, else $XDG_DATA_HOME/elutrix (an absolute XDG_DATA_HOME only), else
// ~/.local/share/elutrix. Relative names are taken from the current directory.
std::string ElxAppDir(const std::string& option);

}  // namespace elx
