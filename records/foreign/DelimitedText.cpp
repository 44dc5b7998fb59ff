#include "records/foreign/DelimitedText.h"

namespace elx {

TDelimitedImportResult ReadDelimitedText(std::string_view, const TDelimitedImportParams&) {
  throw EForeignFormat("Delimited text import is not built yet");
}

std::string WriteDelimitedText(const std::vector<TForeignPoint>&, const TDelimitedExportParams&) {
  throw EForeignFormat("Delimited text export is not built yet");
}

}  // namespace elx
