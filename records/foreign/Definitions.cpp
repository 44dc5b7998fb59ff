/*
 * Keeps one process-wide set of export/import definitions. Process holds the chosen folder and the
 * loaded object, ForeignDefinitions creates that object on first use, and releasing it runs the
 * destructor, which saves only when modified. Construction registers the record types, loads the
 * text file or else the binary file, adds any missing predefined formats, and then points the
 * root's file name at the binary file.
 */
#include "records/foreign/Definitions.h"

#include <filesystem>

#include "core/NumText.h"
#include "core/Services.h"
#include "records/Register.h"
#include "core/FileNames.h"

namespace elx {

namespace fs = std::filesystem;

namespace {

using enum TFileFormatKind;
using enum TXValueType;
using enum TYValueType;

// Each row follows the field order of TPredefinedFormat: extension, kind, X type, Y type, XCoef,
// YCoef, HeadLen, XInterval.
constexpr TPredefinedFormat kPredefined[] = {
    {".VXD", fkBinary, xtInt32, ytSingle, 0.001f, 0, 708, 0},
    {".TXT", fkText, xtNone, ytNone, 0, 0, 0, 0},
    {".DAT", fkBinary, xtInt32, ytSingle, 0.001f, 0, 0, 0},
    {".B", fkBinary, xtNone, ytInt16, 0, 0.0001f, 0, 1},
    {".G", fkBinary, xtNone, ytInt16, 0, 0.0001f, 0, 1},
    {".TOM", fkBinary, xtNone, ytInt32, 0, 1.25e-7f, 116, 0.02f},
    {".VXF", fkBinary, xtSingle, ytSingle, 0, 0, 0, 0},
    {".HEA", fkDOSDovra, xtSingle, ytSingle, 0, 0, 0, 0},
};

// Resolves the /proc/self/exe link; when that fails or has no parent, the current directory "." is
// used.
std::string ExecutableDir() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec && exe.has_parent_path()) return exe.parent_path().string();
  return ".";
}

struct TProcessDefinitions {
  std::string Folder;
  std::unique_ptr<TVXEDefinitions> Loaded;
};

TProcessDefinitions& Process() {
  // What the definitions use when they are released at the end of the program is made first,
  // so that it is destroyed after them.
  (void)Services();
  (void)TVXFKeeper::Instance();
  static TProcessDefinitions p;
  return p;
}

}  // namespace

std::span<const TPredefinedFormat> PredefinedFormats() { return kPredefined; }

TVXEDefinitions::TVXEDefinitions(std::string folder) : FFolder(std::move(folder)), FRoot(std::make_unique<TVXFObj>()) {
  RegisterRecordTypes();  // loading makes records by their tags
  Load();
  AddPredefined();
  // The binary file becomes the root's file name even when the text file was the one loaded.
  FRoot->SetFileName((fs::path(FFolder) / kBinaryFileName).string());
}

TVXEDefinitions::~TVXEDefinitions() {
  // A destructor must not throw, so a failed save is only logged.
  if (!Modified()) return;
  try {
    Save();
  } catch (const std::exception& e) {
    LogLine(std::string("ERR: Export/import definitions not saved: ") + e.what());
  }
}

void TVXEDefinitions::Load() {
  // The text form is tried first, and the first file that loads ends the search.
  for (std::string_view name : {kTextFileName, kBinaryFileName}) {
    const std::string fn = FindFileNoCase(FFolder, std::string(name));
    std::error_code ec;
    if (!fs::exists(fn, ec)) continue;
    try {
      FRoot->LoadFromFile(fn);
      return;
    } catch (const std::exception& e) {
      // Keep the damaged file for inspection; never overwrite an earlier one.
      std::string aside = fn + ".bad";
      // When fn.bad already exists, fn.bad2, fn.bad3 and so on are tried until a free name is
      // found.
      for (int n = 2; fs::exists(aside, ec); ++n) aside = fn + ".bad" + std::to_string(n);
      fs::rename(fn, aside, ec);
      LogLine("ERR: Export/import definitions " + fn + " cannot be read (" + e.what() + "); " +
              (ec ? "it could not be renamed" : "kept as " + aside));
      // Clearing drops whatever the failed load left behind before the next file is tried.
      FRoot->Clear();
    }
  }
}

void TVXEDefinitions::AddPredefined() {
  for (const TPredefinedFormat& p : kPredefined) {
    // A definition that already has this extension, in any case, is kept as it is.
    if (FindByExt(p.ExtName)) continue;
    auto* d = FRoot->AddNew<TVXEObj>();
    Set(*d, TVXEObj::DefName, std::string(p.ExtName));
    Set(*d, TVXEObj::ExtName, std::string(p.ExtName));
    Set(*d, TVXEObj::FileFormatKind, p.Kind);
    Set(*d, TVXEObj::XValueType, p.XType);
    Set(*d, TVXEObj::YValueType, p.YType);
    Set(*d, TVXEObj::XCoef, p.XCoef);
    Set(*d, TVXEObj::YCoef, p.YCoef);
    Set(*d, TVXEObj::HeadLen, p.HeadLen);
    Set(*d, TVXEObj::XInterval, p.XInterval);
  }
}

TVXEObj* TVXEDefinitions::FindByExt(std::string_view ext) const {
  if (ext.empty()) return nullptr;
  const std::string wanted = UpperCase(ext);
  for (int i = 0; i < FRoot->Count(); ++i)
    if (auto* d = dynamic_cast<TVXEObj*>(FRoot->Child(i)); d && UpperCase(Get(*d, TVXEObj::ExtName)) == wanted) return d;
  return nullptr;
}

void TVXEDefinitions::Save() {
  std::error_code ec;
  fs::create_directories(FFolder, ec);
  const std::string binary = (fs::path(FFolder) / kBinaryFileName).string();
  // The text file is written first, so a throw here leaves the binary file unwritten and the file
  // name unchanged.
  FRoot->SaveToFile((fs::path(FFolder) / kTextFileName).string());
  FRoot->SaveToFile(binary);  // the binary form counts as saved
  FRoot->SetFileName(binary);
}

TVXEDefinitions& ForeignDefinitions() {
  TProcessDefinitions& p = Process();
  // An empty Folder means no folder was set.
  if (!p.Loaded) p.Loaded = std::make_unique<TVXEDefinitions>(p.Folder.empty() ? ExecutableDir() : p.Folder);
  return *p.Loaded;
}

void SetForeignDefinitionsFolder(const std::string& folder) {
  // Releasing before the folder changes saves modified definitions into the old folder.
  ReleaseForeignDefinitions();
  Process().Folder = folder;
}

void ReleaseForeignDefinitions() { Process().Loaded.reset(); }

}  // namespace elx
