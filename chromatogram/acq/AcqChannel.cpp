/*
 * Binds a chromatogram document to the channel its instrument record names and builds the
 * document's data lines from that channel's detector modules. For each detector,
 * CreateDataLinesByDevices finds or creates a line by address and copies the point period the
 * detector announces into the line's record. It may also raise the instrument's data timeout. It
 * then deletes lines beyond the template's that stayed unused and empty. InstallAcqChannels stores
 * this as the LinesByDevices hook in ChromOptions, capturing the channels pointer, so the channels
 * must outlive the hook or be uninstalled with null.
 */
#include "chromatogram/acq/AcqChannel.h"

#include <algorithm>
#include <vector>

#include "chromatogram/AcqData.h"
#include "chromatogram/ChromOptions.h"
#include "core/Services.h"
#include "net/Channels.h"
#include "net/ModuleProp.h"
#include "net/Modules.h"

namespace elx {

TChannel* DocumentChannel(const TAcqData& doc, const TChannels& channels) {
  const std::string name = Get(doc.Instrument(), TVXIObj::ChannelName);
  TChannel* c = nullptr;
  // An empty name gives null without a lookup.
  return !name.empty() && channels.FindChannel(name, c) ? c : nullptr;
}

namespace {

// The point period (ms) a detector announces, 0 when it announces none.
float DetectorPointPeriod(const TModule& m) {
  try {
    for (int i = 0; i < m.PropCount(); ++i) {
      const TModuleProp& p = m.Prop(i);
      if (p.PropDesc() != "ADCSAMPPER") continue;
      // Only the first "ADCSAMPPER" property counts. std::stol throws on text that is not a
      // number, and the catch below turns that into 0.
      return float(std::stol(p.UserValStr()));
    }
  } catch (const std::exception&) {
    // an unreadable value announces nothing
  }
  return 0;
}

}  // namespace

void CreateDataLinesByDevices(TAcqData& doc, const TChannels& channels) {
  TVXIObj& inst = doc.Instrument();
  TChannel* channel = DocumentChannel(doc, channels);
  if (!channel) {
    Set(inst, TVXIObj::ChannelName, std::string());
    return;
  }
  const TDeviceMode mode = channel->DetectorMode();
  std::vector<TVXADObj*> fed;
  for (int d = 0; d < channel->ModuleCount(); ++d) {
    TModule* m = channel->ModuleByIndex(d);
    if (!m || m->DeviceType() != TDeviceType::dtDetector) continue;
    const int32_t addr = m->Addr();
    int index = -1;
    // One pass both claims lines without an address and looks for a match. A line with address 0
    // takes this detector's address, so the first detector fills it. A line matches only when its
    // address equals the detector's and the detector's mode is the channel's detector mode, so a
    // detector of another mode always gets a new line.
    for (int i = 0; i < doc.LineCount() && index < 0; ++i) {
      TVXADRc& rc = doc.LineRc(i);
      if (rc.Addr == 0) {
        rc.Addr = addr;
        Set(*rc.Line, TVXADObj::Addr, addr);
      }
      if (rc.Addr == addr && m->DeviceMode() == mode) index = i;
    }
    if (index < 0) {
      TVXADObj* line = doc.AddLine(m->DeviceName());
      index = doc.LineCount() - 1;
      // Lines added beside the first are told apart by their colours (colour references,
      // 0x00BBGGRR): blue, red, green, teal, purple, olive.
      static constexpr int32_t kLineColors[] = {0x00C04000, 0x000000C0, 0x00008000, 0x00808000, 0x00800080, 0x00008080};
      if (index > 0) Set(*line, TVXADObj::Color, kLineColors[size_t(index - 1) % std::size(kLineColors)]);
    }
    TVXADRc& rc = doc.LineRc(index);
    rc.Addr = addr;
    Set(*rc.Line, TVXADObj::Addr, addr);
    fed.push_back(rc.Line);
    const float period = DetectorPointPeriod(*m);
    if (period > 0) {
      rc.PointPeriod = period;
      const float timeout = Get(inst, TVXIObj::DataWaitTimeout);
      // Example: a 100 ms period needs 100*3*32/1000 = 9.6 s. A shorter timeout is raised to
      // 100*100/1000 = 10 s, while a longer one is kept.
      if (timeout < period * 3 * 32 / 1000) Set(inst, TVXIObj::DataWaitTimeout, period * 100 / 1000);
    }
  }
  // Lines that no detector feeds, that hold nothing and that the template did not have go.
  TVXObj& sample = doc.Sample();
  // Walks from the end down to the template's line count. Deleting by index then shifts no line
  // still to be checked, and template lines always stay.
  for (int i = doc.LineCount() - 1; i >= doc.TemplateLineCount(); --i) {
    TVXADObj* line = doc.LineRc(i).Line;
    if (std::find(fed.begin(), fed.end(), line) != fed.end()) continue;
    if (line->HasDataStream() && line->DataStream().Size() > 0) continue;
    const int k = sample.IndexOf(line);
    if (k < 0) continue;
    line->SetFlag(rfNoDelete, false);
    sample.DeleteChild(k);
  }
  doc.SyncLines();
}

void InstallAcqChannels(const TChannels* channels) {
  if (channels)
    ChromOptions().LinesByDevices = [channels](TAcqData& doc) { CreateDataLinesByDevices(doc, *channels); };
  else
    ChromOptions().LinesByDevices = nullptr;
}

}  // namespace elx
