#pragma once
// The templates a new analysis or sequence starts from: the default templates every template
// folder has (made when missing) and the folder's templates listed for the New Items dialog.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "records/Enums.h"

namespace elx {

// One default template: its file, the channel its instrument names and the device mode of that
// channel (`dmUnspecified`: no channel, the instrument names none).
struct TDefaultTemplate {
  std::string_view FileName;
  std::string_view ChannelText;
  TDeviceMode Kind;
};

// "VexnetDefaultTemplate.VXT", "PasiveDefaultTemplate.VXT", "Empty.VXT", "FromFile.VXT".
std::span<const TDefaultTemplate> DefaultTemplates();

// Writes a template: a document with no data lines whose instrument is a stand-alone one
// naming `channelName` (may be empty). It opens as a new document from a template.
void CreateTemplate(const std::string& fileName, const std::string& channelName);

// Makes the default templates that the folder lacks (a name found in any letter case counts as
// present); the network one is left out with `devMode` (a device mode other than the network).
// `pluginDevices` are the full device names of the external-device plug-ins to offer: each gets
// "<name>.VXT" naming the channel of that name, made the same way. Returns the file names made,
// in order. Fails with the record file's error when a template cannot be written.
std::vector<std::string> EnsureDefaultTemplates(const std::string& templateDir, bool devMode,
                                                std::span<const std::string> pluginDevices = {});

// The template files (".VXT", any case) of a folder, sorted by name without regard to case:
// those whose upper-cased name contains "SEQ" start sequences, the others analyses. A missing
// folder lists nothing.
struct TTemplateLists {
  std::vector<std::string> Analysis;
  std::vector<std::string> Sequence;
};
TTemplateLists ListTemplates(const std::string& templateDir);

}  // namespace elx
