#pragma once
// The export/import definitions: the VXE records under one root, kept beside the executable as
// "VXE.ASC" (text form) and "VXE.VXE" (binary form).
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "core/VXFObj.h"
#include "records/Foreign.h"

namespace elx {

// A definition every definitions root has (added when no definition has its extension).
struct TPredefinedFormat {
  std::string_view ExtName;  // also the definition's name
  TFileFormatKind Kind;
  TXValueType XType;
  TYValueType YType;
  float XCoef, YCoef;
  int32_t HeadLen;
  float XInterval;
};
std::span<const TPredefinedFormat> PredefinedFormats();

class TVXEDefinitions {
 public:
  static constexpr std::string_view kTextFileName = "VXE.ASC";
  static constexpr std::string_view kBinaryFileName = "VXE.VXE";

  // Reads "VXE.ASC" of the folder when it exists, else "VXE.VXE" when that exists (either
  // found in any case), then adds the predefined definitions that are missing. A file that
  // cannot be read is logged and moved aside (name + ".bad"), and the next one is tried.
  explicit TVXEDefinitions(std::string folder);
  // Saves both files when the definitions were modified; a failure is logged.
  ~TVXEDefinitions();
  TVXEDefinitions(const TVXEDefinitions&) = delete;
  TVXEDefinitions& operator=(const TVXEDefinitions&) = delete;

  const std::string& Folder() const { return FFolder; }
  TVXFObj& Root() const { return *FRoot; }
  bool Modified() const { return FRoot->Modified(); }
  // The definition whose ExtName is `ext` (both compared upper-cased); null when none, and for
  // an empty extension.
  TVXEObj* FindByExt(std::string_view ext) const;
  // Writes "VXE.VXE" and "VXE.ASC".
  void Save();

 private:
  void Load();
  void AddPredefined();
  std::string FFolder;
  std::unique_ptr<TVXFObj> FRoot;
};

// The process-wide definitions, loaded on first use from the definitions folder: the one set
// by SetForeignDefinitionsFolder, else the executable's directory. User-interface thread only.
TVXEDefinitions& ForeignDefinitions();
// Releases the loaded definitions (saving them when modified); the next use loads them from
// `folder`.
void SetForeignDefinitionsFolder(const std::string& folder);
// Releases the loaded definitions, saving them when modified (at the end of the program).
void ReleaseForeignDefinitions();

}  // namespace elx
