/*
 * Maps upper-cased file extensions to opener functions and falls back to a default opener; Open
 * and CanOpen both first give a name without extension the default extension, then look up its
 * extension.
 */
#include "app/DocumentOpeners.h"

#include <filesystem>

#include "core/NumText.h"

namespace elx {

namespace {

std::string WithExtension(std::string fileName, const std::string& defaultExtension) {
  // "run1" with ".VXF" becomes "run1.VXF"; "run1.vxs" keeps its own extension, which ExtensionOf
  // upper-cases to ".VXS" for the lookup.
  if (std::filesystem::path(fileName).extension().empty()) fileName += defaultExtension;
  return fileName;
}

std::string ExtensionOf(const std::string& fileName) {
  return UpperCase(std::filesystem::path(fileName).extension().string());
}

}  // namespace

void TDocumentOpeners::Register(const std::string& extension, TOpener opener) {
  FOpeners[UpperCase(extension)] = std::move(opener);
}

bool TDocumentOpeners::Open(std::string fileName, TOpenMode mode, const std::string& defaultExtension) const {
  fileName = WithExtension(std::move(fileName), defaultExtension);
  // A registered but empty function counts as no opener.
  if (auto it = FOpeners.find(ExtensionOf(fileName)); it != FOpeners.end() && it->second) {
    const TOpenResult r = it->second(fileName, mode);
    // Failed ends here with false; only Declined falls through to the default opener.
    if (r != TOpenResult::Declined) return r == TOpenResult::Opened;
  }
  return FDefault && FDefault(fileName, mode) == TOpenResult::Opened;
}

bool TDocumentOpeners::CanOpen(std::string fileName, const std::string& defaultExtension) const {
  // With a default opener every name can be opened, so the lookup is skipped.
  if (FDefault) return true;
  const auto it = FOpeners.find(ExtensionOf(WithExtension(std::move(fileName), defaultExtension)));
  return it != FOpeners.end() && it->second;
}

}  // namespace elx
