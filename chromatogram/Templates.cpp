/*
 * Makes and lists the ".VXT" template files of a template folder. EnsureDefaultTemplates walks the
 * fixed default table and the plug-in device names. For each file not found in the folder in any
 * letter case, it writes one through CreateTemplate, which saves an empty new document whose
 * stand-alone instrument names the channel. ListTemplates reads the folder once and splits the
 * names it finds into a sequence list and an analysis list.
 */
#include "chromatogram/Templates.h"

#include <algorithm>
#include <array>
#include <filesystem>

#include "chromatogram/AcqData.h"
#include "core/FileNames.h"
#include "core/NumText.h"

namespace elx {

namespace fs = std::filesystem;

namespace {

// Entries of kind dmUnspecified name no channel, and EnsureDefaultTemplates writes them with an
// empty channel name.
constexpr std::array<TDefaultTemplate, 4> kDefaultTemplates{{
    {"VexnetDefaultTemplate.VXT", "Vexnet Default Channel", TDeviceMode::dmVexnet},
    {"PasiveDefaultTemplate.VXT", "Pasive Default Channel", TDeviceMode::dmPasive},
    {"Empty.VXT", "Empty", TDeviceMode::dmUnspecified},
    {"FromFile.VXT", "From File", TDeviceMode::dmUnspecified},
}};

// Joins with exactly one slash: "t" or "t/" with "a.VXT" both give "t/a.VXT". An empty folder
// leaves the bare name, relative to the working directory.
std::string InDir(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// FindFileNoCase supplies the path to test, so a file that differs only in letter case counts as
// present. The error_code overload makes an unreadable folder read as absent instead of throwing.
bool Present(const std::string& dir, const std::string& name) {
  std::error_code ec;
  return fs::exists(FindFileNoCase(dir, name), ec);
}

}  // namespace

std::span<const TDefaultTemplate> DefaultTemplates() { return kDefaultTemplates; }

void CreateTemplate(const std::string& fileName, const std::string& channelName) {
  // An empty new document gives the template every record a document binds, with their
  // defaults; saving it as a template keeps no data.
  TAcqData doc(std::string(), TDataFile::dmNewFrom);
  Set(doc.Instrument(), TVXIObj::SequenceKind, TSequenceKind::skStandalone);
  Set(doc.Instrument(), TVXIObj::ChannelName, channelName);
  doc.SaveAs(fileName);
}

std::vector<std::string> EnsureDefaultTemplates(const std::string& templateDir, bool devMode,
                                                std::span<const std::string> pluginDevices) {
  std::vector<std::string> made;
  auto ensure = [&](const std::string& name, const std::string& channel) {
    if (Present(templateDir, name)) return;
    CreateTemplate(InDir(templateDir, name), channel);
    made.push_back(name);
  };
  for (const TDefaultTemplate& t : kDefaultTemplates) {
    // `devMode` drops only the network template; every other default is still made.
    if (devMode && t.Kind == TDeviceMode::dmVexnet) continue;
    ensure(std::string(t.FileName), t.Kind == TDeviceMode::dmUnspecified ? std::string() : std::string(t.ChannelText));
  }
  for (const std::string& device : pluginDevices) ensure(device + ".VXT", device);
  return made;
}

TTemplateLists ListTemplates(const std::string& templateDir) {
  TTemplateLists lists;
  std::error_code ec;
  // Errors end the loop quietly, so a missing or unreadable folder gives empty lists. `fileEc`
  // skips an entry whose type cannot be read.
  for (fs::directory_iterator it(templateDir.empty() ? "." : templateDir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code fileEc;
    if (!it->is_regular_file(fileEc)) continue;
    const std::string name = it->path().filename().string();
    if (UpperFileExt(name) != ".VXT") continue;
    (UpperCase(name).find("SEQ") != std::string::npos ? lists.Sequence : lists.Analysis).push_back(name);
  }
  // Orders names without regard to case. The plain comparison breaks ties, so "A.VXT" always comes
  // before "a.VXT".
  auto byName = [](const std::string& a, const std::string& b) {
    const std::string ua = UpperCase(a), ub = UpperCase(b);
    return ua != ub ? ua < ub : a < b;
  };
  std::sort(lists.Analysis.begin(), lists.Analysis.end(), byName);
  std::sort(lists.Sequence.begin(), lists.Sequence.end(), byName);
  return lists;
}

}  // namespace elx
