#pragma once
// Opening a file as the document kind of its extension: each kind of document window registers
// its opener; a file of any other kind, or one whose opener declines it, goes to the default
// opener (the chromatogram window, which also imports foreign formats).
#include <functional>
#include <map>
#include <string>

namespace elx {

enum class TOpenMode { Normal = 1, ReadOnly = 2 };

// What an opener made of a file.
enum class TOpenResult {
  Opened,
  // It could not be opened; the opener has told the operator, naming the file.
  Failed,
  // Not a file of this opener's kind: the default opener takes it.
  Declined,
};

class TDocumentOpeners {
 public:
  using TOpener = std::function<TOpenResult(const std::string& fileName, TOpenMode mode)>;

  // `extension` as ".VXS"; compared upper-cased.
  void Register(const std::string& extension, TOpener opener);
  void SetDefault(TOpener opener) { FDefault = std::move(opener); }

  // A name without extension gets `defaultExtension` (the open dialog's selected kind). Then the
  // opener of its upper-cased extension runs; when there is none, or it declines the file, the
  // default opener does. True when the file was opened.
  bool Open(std::string fileName, TOpenMode mode, const std::string& defaultExtension = ".VXF") const;
  // Some opener takes files of this name's kind (the default opener takes every kind).
  bool CanOpen(std::string fileName, const std::string& defaultExtension = ".VXF") const;

 private:
  std::map<std::string, TOpener> FOpeners;
  TOpener FDefault;
};

}  // namespace elx
