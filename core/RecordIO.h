#pragma once
// Inside the record framework only: the binary and text forms of record trees, the XML
// listing and the safe save share these helpers. Each form lives in a file of its own:
// BinaryForm.cpp, TextForm.cpp, XmlListing.cpp and SafeSave.cpp.
#include <span>
#include <string>

#include "core/VXObj.h"

namespace elx {

class TVXObjIO {
 public:
  static constexpr TRecID VXFID = StrToRecID("VXF");
  // Nesting deeper than this only occurs in damaged files; it would exhaust the stack.
  static constexpr int kMaxDepth = 256;

  // ---- binary form (BinaryForm.cpp)
  static void WriteBinary(TVXObj& r, TVXStream& out, int options);
  // Header and DataLen values are up to date when this runs.
  static void WriteRecord(TVXObj& r, TVXStream& out, bool selectedOnly = false);
  [[noreturn]] static void Damaged(const TVXObj& r, const std::string& what);
  static bool LoadObj(TVXObj& reader, TVXByteReader& in, int depth);
  static void LoadRec(TVXObj& t, TVXByteReader& in, int depth);
  // Reads records into `reader` until the end of the data.
  static void LoadAllBinary(TVXObj& reader, std::span<const uint8_t> bytes);
  // Flags read from outside: an external data file named inside the file is never opened.
  static void AfterHeader(TVXObj& t);
  // Record references held as numbers are only valid in the process that made them.
  static void ForgetReferences(TVXObj& t);

  // ---- text form (TextForm.cpp)
  static void Line(TVXStream& out, const std::string& s);
  static void WriteText(TVXObj& r, TVXStream& out, int options, const std::string& indent);
  // Reads records into `reader` until the end of the text.
  static void LoadAllText(TVXObj& reader, std::span<const uint8_t> bytes);
  struct TTextReader;
  static bool LoadObjText(TVXObj& reader, TTextReader& tr, int depth, const std::string& indent);
  static void LoadRecText(TVXObj& t, TTextReader& tr, int depth, const std::string& fieldIndent);
  static const TVXObjFldDesc* NthStoredField(const TVXObjDesc& d, const std::string& name, int n);
  static void SetFromText(TVXObj& t, const TVXObjFldDesc& f, const std::string& value);

  // ---- XML listing (XmlListing.cpp)
  static void WriteXml(TVXObj& r, TVXStream& out, const std::string& indent);
};

}  // namespace elx
