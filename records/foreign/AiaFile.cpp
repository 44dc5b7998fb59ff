#include "records/foreign/AiaFile.h"

namespace elx {

TAiaChromatogram ReadAiaFile(const std::string&) { throw EForeignFormat("AIA import is not built yet"); }
void WriteAiaFile(const std::string&, const TAiaChromatogram&) { throw EForeignFormat("AIA export is not built yet"); }

}  // namespace elx
