#include "app/DocumentOpeners.h"

#include <filesystem>

#include "core/NumText.h"

namespace elx {

void TDocumentOpeners::Register(const std::string& extension, TOpener opener) {
  FOpeners[UpperCase(extension)] = std::move(opener);
}

bool TDocumentOpeners::Open(std::string fileName, TOpenMode mode, const std::string& defaultExtension) const {
  if (std::filesystem::path(fileName).extension().empty()) fileName += defaultExtension;
  const std::string ext = UpperCase(std::filesystem::path(fileName).extension().string());
  if (auto it = FOpeners.find(ext); it != FOpeners.end() && it->second && it->second(fileName, mode)) return true;
  return FDefault && FDefault(fileName, mode);
}

}  // namespace elx
