/*
 * Reads and writes the options through a table that ties each ini key to a TOptions member, and
 * turns the configured directory texts into resolved directories. Loading reads the table, then
 * fills the working copies and resolves the directories; saving copies the working values back and
 * writes the table in one file update. The process-wide options are a function-local static, and
 * ApplyOptions pushes them into the services and the optional applier. TDirectoriesEdit publishes
 * DataDir while editing, so the previews of texts that refer to it follow the data box.
 */
#include "app/Options.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "app/Environment.h"
#include "core/IniFile.h"
#include "app/Settings.h"
#include "core/Services.h"
#include "core/UiThread.h"

namespace elx {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDevices = "Devices";
constexpr std::string_view kSpectra = "Spectra";
constexpr std::string_view kEnvironment = "Environment";

using O = TOptions;

// Entries are read and written in this order, so a failed read leaves the later members as they
// were; each type code must fit its member, e.g. 'g' for float and 'l' for int32_t.
const std::array<TOptionDesc, 36> kOptionTable{{
    {kDevices, 's', "DefPortName", &O::DefPortName},
    {kDevices, 'b', "DevMode", &O::DevMode},
    {kDevices, 'l', "UVDetAddr", &O::UVDetAddr},
    {kDevices, 'l', "MaxVXAddr", &O::MaxVXAddr},
    {kDevices, 'b', "AutoConfigDriver", &O::AutoConfigDriver},
    {kDevices, 'g', "VexnetPointTimeInterval", &O::VexnetPointTimeInterval},

    {kSpectra, 'b', "FilterType", &O::FilterType},
    {kSpectra, 'l', "AvgPointCount", &O::AvgPointCount},
    {kSpectra, 'g', "Filter1", &O::Filter1},
    {kSpectra, 's', "IniDataDir", &O::IniDataDir},
    {kSpectra, 's', "IniTemplateDir", &O::IniTemplateDir},
    {kSpectra, 's', "IniMethodDir", &O::IniMethodDir},
    {kSpectra, 's', "IniSequenceDir", &O::IniSequenceDir},
    {kSpectra, 's', "IniPrgDir", &O::IniPrgDir},
    {kSpectra, 'g', "MinX", &O::MinX},
    {kSpectra, 'g', "MaxX", &O::MaxX},
    {kSpectra, 'g', "MinY", &O::MinY},
    {kSpectra, 'g', "MaxY", &O::MaxY},
    {kSpectra, 's', "DefaultAnal", &O::DefaultAnal},
    {kSpectra, 'l', "MaxSpectrumFormCount", &O::MaxSpectrumFormCount},
    {kSpectra, 's', "DefAnalTemplate", &O::DefAnalTemplate},
    {kSpectra, 's', "DefAnalSeq", &O::DefAnalSeq},

    {kEnvironment, 'b', "ToolsAllowed", &O::ToolsAllowed},
    {kEnvironment, 'b', "DebugToolsAllowed", &O::DebugToolsAllowed},
    {kEnvironment, 'b', "TestAllowed", &O::TestAllowed},
    {kEnvironment, 'b', "UserMode", &O::UserMode},
    {kEnvironment, 'l', "VXObjFileVersion", &O::VXObjFileVersion},
    {kEnvironment, 's', "DefaultApplication", &O::DefaultApplication},
    {kEnvironment, 'b', "AutofixData", &O::AutofixData},
    {kEnvironment, 'b', "SimulatingData", &O::SimulatingData},
    {kEnvironment, 'b', "ShouldUpdateMethodPeakFromDataPeak", &O::ShouldUpdateMethodPeakFromDataPeak},
    {kEnvironment, 'b', "ShouldAutoScanForModules", &O::ShouldAutoScanForModules},
    {kEnvironment, 'b', "PropertyLogging", &O::PropertyLogging},
    {kEnvironment, 'b', "DebugLogging", &O::DebugLogging},
    {kEnvironment, 'b', "UseRelToRootFileNames", &O::UseRelToRootFileNames},
    {kEnvironment, 'b', "EmailOnAbort", &O::EmailOnAbort},
}};

// The descriptor points into `o`, so it is valid only while `o` lives.
TSettingDesc Bind(const TOptionDesc& d, TOptions& o) {
  TSettingVar var = std::visit([&](auto member) -> TSettingVar { return &(o.*member); }, d.Member);
  return TSettingDesc{d.Type, var, std::string(d.Key)};
}

void ReadWriteAll(TIniFile& ini, int direction, TOptions& o) {
  // The open file is passed on, so no entry writes it; SaveOptions writes it once, after all
  // entries.
  for (const TOptionDesc& d : kOptionTable) ReadWriteSetting(&ini, direction, d.Section, Bind(d, o));
}

std::string WithTrailingSlash(std::string dir) {
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

// The directory of the system ini file, with a trailing "/".
std::string IniDirectory() {
  std::error_code ec;
  fs::path ini = fs::absolute(SystemIniFileName(), ec);
  // When no absolute path can be made, the name is used as it is.
  if (ec) ini = SystemIniFileName();
  return WithTrailingSlash(ini.parent_path().string());
}

std::string ResolveDirectory(const std::string& configured, const std::string& base) {
  std::string dir = ExpandDirectoryText(configured);
  if (dir.empty()) return dir;
  // Example: base "/opt/elx/" and "DATA/" give "/opt/elx/DATA/"; a text that starts with "/" stays
  // as it is.
  if (dir.front() != '/') dir = base + dir;
  if (dir.size() > kShortStringMax) dir.resize(kShortStringMax);
  std::error_code ignored;
  fs::create_directory(dir, ignored);
  return dir;
}

TOptionsApplier& Applier() {
  static TOptionsApplier applier;
  return applier;
}

}  // namespace

std::span<const TOptionDesc> OptionTable() { return kOptionTable; }

void LoadOptions(TOptions& o) {
  TIniFile ini(SystemIniFileName());
  ReadWriteAll(ini, kSettingRead, o);
  o.Work = {o.DevMode, o.DefPortName, o.UVDetAddr, o.FilterType, o.AvgPointCount, o.Filter1};
  ResolveDirectories(o);
}

void SaveOptions(TOptions& o) {
  o.DevMode = o.Work.DevMode;
  o.DefPortName = o.Work.DefPortName;
  o.UVDetAddr = o.Work.UVDetAddr;
  o.FilterType = o.Work.FilterType;
  o.AvgPointCount = o.Work.AvgPointCount;
  o.Filter1 = o.Work.Filter1;
  TIniFile ini(SystemIniFileName());
  ReadWriteAll(ini, kSettingWrite, o);
  ini.UpdateFile();
}

std::string ExpandDirectoryText(std::string_view configured) {
  std::string text(configured);
  // Backslashes are turned first, so "%EXEDIR%DATA\" reaches ExpandEnvVars as "%EXEDIR%DATA/".
  std::replace(text.begin(), text.end(), '\\', '/');
  return ExpandEnvVars(text);
}

void ResolveDirectories(TOptions& o) {
  const std::string base = IniDirectory();
  o.DataDir = ResolveDirectory(o.IniDataDir, base);
  // Published before the other four are resolved, since their texts may refer to %DATADIR%.
  SetEnvVar("DataDir", o.DataDir);
  o.TemplateDir = ResolveDirectory(o.IniTemplateDir, base);
  o.MethodDir = ResolveDirectory(o.IniMethodDir, base);
  o.SequenceDir = ResolveDirectory(o.IniSequenceDir, base);
  o.PrgDir = ResolveDirectory(o.IniPrgDir, base);
}

// ---------------------------------------------------------------------------------------------

TOptions& Options() {
  AssertUiThread();
  static TOptions options;
  return options;
}

void LoadOptions() {
  LoadOptions(Options());
  ApplyOptions();
}

void SaveOptions() { SaveOptions(Options()); }

void ResolveDirectories() {
  ResolveDirectories(Options());
  ApplyOptions();
}

TOptionsApplier SetOptionsApplier(TOptionsApplier applier) {
  AssertUiThread();
  // std::exchange installs the new applier and answers the old one, so a caller can put it back.
  return std::exchange(Applier(), std::move(applier));
}

void ApplyOptions() {
  const TOptions& o = Options();
  TVXObjSettings& s = Services().Settings;
  s.FileVersion = o.VXObjFileVersion;
  s.UserMode = o.UserMode;
  s.DebugLogging = o.DebugLogging;
  Services().Net.AutoConfigDriver = o.AutoConfigDriver;
  // The services are set first, so the applier sees them already updated; an empty applier is
  // skipped.
  if (Applier()) Applier()(o);
}

// ---------------------------------------------------------------------------------------------

TDirectoriesEdit::TDirectoriesEdit() {
  const TOptions& o = Options();
  // The order must follow TDirectoryBox, since Index uses the enum value as the array index.
  FTexts = {o.IniTemplateDir, o.IniDataDir, o.IniMethodDir, o.IniPrgDir, o.IniSequenceDir};
  FVariables = EnvironmentList();
  // The previews start empty, so DataDir is published here unless the data text expands to
  // nothing.
  Changed();
}

void TDirectoriesEdit::SetText(TDirectoryBox box, std::string text) {
  FTexts[Index(box)] = std::move(text);
  Changed();
}

void TDirectoriesEdit::Changed() {
  const size_t data = Index(TDirectoryBox::Data);
  std::string dataDir = ExpandDirectoryText(FTexts[data]);
  // Only a real change of the data expansion sets DataDir and rebuilds the variable list.
  if (dataDir != FPreviews[data]) {
    FPreviews[data] = std::move(dataDir);
    SetEnvVar("DataDir", FPreviews[data]);
    FVariables = EnvironmentList();
  }
  // Expanded after DataDir is set, so e.g. "%DATADIR%Methods\" previews against the data text just
  // typed.
  for (size_t i = 0; i < kDirectoryBoxCount; ++i)
    if (i != data) FPreviews[i] = ExpandDirectoryText(FTexts[i]);
}

void TDirectoriesEdit::Ok() {
  for (std::string& text : FTexts) {
    std::string expanded = ExpandDirectoryText(text);
    // The check uses the expansion: "DATA\" expands to "DATA/" and gets nothing, "DATA" becomes
    // "DATA/", and an empty text stays empty.
    if (!expanded.empty() && expanded.back() != '/') text += '/';
    if (text.size() > kShortStringMax) text.resize(kShortStringMax);
  }
  TOptions& o = Options();
  o.IniTemplateDir = FTexts[Index(TDirectoryBox::Templates)];
  o.IniDataDir = FTexts[Index(TDirectoryBox::Data)];
  o.IniMethodDir = FTexts[Index(TDirectoryBox::Methods)];
  o.IniPrgDir = FTexts[Index(TDirectoryBox::Programs)];
  o.IniSequenceDir = FTexts[Index(TDirectoryBox::Sequences)];
  // Resolving creates the directories, publishes DataDir and ends with ApplyOptions.
  ResolveDirectories();
}

// Changed may have published an unsaved data text; the resolved data directory is published again.
void TDirectoriesEdit::Cancel() { SetEnvVar("DataDir", Options().DataDir); }

}  // namespace elx
