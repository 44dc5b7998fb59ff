#pragma once
// Opening a file as the document kind of its extension: each kind of document window registers
// its opener; a file of any other kind, or one whose opener declines it, goes to the default
// opener (the chromatogram window, which also imports foreign formats).
#include <functional>
#include <map>
#include <string>

namespace elx {

enum class TOpenMode { Normal = 1, ReadOnly = 2 };

class TDocumentOpeners {
 public:
  // Opens the named file; false when it could not be opened (the opener has told the operator).
  using TOpener = std::function<bool(const std::string& fileName, TOpenMode mode)>;

  // `extension` as ".VXS"; compared upper-cased.
  void Register(const std::string& extension, TOpener opener);
  void SetDefault(TOpener opener) { FDefault = std::move(opener); }

  // A name without extension gets `defaultExtension` (the open dialog's selected kind). Then the
  // opener of its upper-cased extension runs; when there is none, or it answers false, the default
  // opener does. False when no opener took the file.
  bool Open(std::string fileName, TOpenMode mode, const std::string& defaultExtension = ".VXF") const;

 private:
  std::map<std::string, TOpener> FOpeners;
  TOpener FDefault;
};

}  // namespace elx
