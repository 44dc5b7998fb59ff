/*
 * Defines the file-root record type, its clipboard transfer and the keeper of all live roots. Each
 * root registers with the keeper when constructed and leaves it when destroyed, and the keeper
 * tells its listeners of both. Copying puts the selected children into a temporary root and saves
 * them as a binary stream behind a four-byte length; pasting reads that block back into the target
 * record. The keeper also searches every root for a record by path.
 */
#include "core/VXFObj.h"

#include <algorithm>

#include "core/DocumentOps.h"
#include "core/Services.h"
#include "core/UiThread.h"
#include "core/VXObjFields.h"
#include "core/VXRegistry.h"

namespace elx {

static constexpr TVXFldDesc kVXFFields[] = {
    {.FieldName = "Version", .Type = TVXFieldType::Int32},
};

const TVXRecDesc VXFDesc{
    .Tag = "VXF",
    .ClassName = "TVXFObj",
    .RecSize = 44,
    .Caption = "File",
    .ChildRecIDsStr = "UDLSID, UDVSID, VXAID, VXBID, VXDID, VXEID, VXIID, VXLID, VXMID, VXNID, VXOID, VXTID, VXUID, "
                      "VXVID, VXXID, UPOID, UPRSID, UPRGID, VXSQID, USPID, AAAID, AAPGID, LNGID, VXCID",
    .Flags = rfTrailing,
    .FldDescs = kVXFFields,
    .FieldEntries = false,
};

// SetModified follows SetVersion so that a new root starts unmodified whatever SetVersion did;
// registering comes last, so listeners see a fully built root.
TVXFObj::TVXFObj() : TVXObj(VXFDesc) {
  SetVersion(Services().Settings.FileVersion);
  SetModified(false);
  TVXFKeeper::Instance().Add(this);
}

TVXFObj::~TVXFObj() { TVXFKeeper::Instance().Remove(this); }

std::unique_ptr<TVXObj> TVXFObj::CreateObj(TRecID tag) { return CreateRecord(tag, RecID()); }

const TVXRecDesc* TVXFObj::GetVXRecDescOf(TRecID tag) const {
  if (tag == RecID()) return &VXFDesc;
  return FindRecDesc(tag);
}

int32_t TVXFObj::Version() const { return int32_t(GetOrd(Desc().Field(fiFirstOwn))); }

void TVXFObj::SetVersion(int32_t v) { SetOrd(Desc().Field(fiFirstOwn), v); }

// The file name is set on the field directly, so no file-name notifications go to users.
std::unique_ptr<TVXFObj> TVXFObj::TakeCopy() {
  auto copy = std::make_unique<TVXFObj>();
  copy->Assign(*this);
  copy->FFileName = FFileName;
  return copy;
}

// The block holds the stream length as four bytes in host byte order, then the stream; a 3-byte
// stream gives a 7-byte block whose first four bytes hold 3.
std::vector<uint8_t> StreamToClipboardBlock(const std::vector<uint8_t>& stream) {
  std::vector<uint8_t> block(stream.size() + 4, 0);
  uint32_t n = uint32_t(stream.size());
  std::memcpy(block.data(), &n, 4);
  if (!stream.empty()) std::memcpy(block.data() + 4, stream.data(), stream.size());
  return block;
}

bool ClipboardBlockToStream(const std::vector<uint8_t>& block, std::vector<uint8_t>& stream) {
  if (block.size() < 4) return false;
  uint32_t n;
  std::memcpy(&n, block.data(), 4);
  // A length beyond the bytes present rejects the block: a 6-byte block claiming 3 has only 2
  // bytes after the prefix, so the result is false.
  if (n > block.size() - 4) return false;
  stream.assign(block.begin() + 4, block.begin() + 4 + std::ptrdiff_t(n));
  return true;
}

bool TVXFObj::CopyToClipboard(TVXObj& rec, std::vector<uint8_t>& block, std::string& text) {
  // With nothing selected, block and text stay as they were.
  if (rec.CountWithFlags(rfSelected) == 0) return true;
  TVXFObj temp;
  for (int i = 0; i < rec.Count(); ++i) {
    TVXObj* c = rec.Child(i);
    if (!c->HasFlags(rfSelected)) continue;
    temp.Add(c->RecID())->Assign(*c);
    // Text: the browse fields of each copied record, tab-separated.
    const auto& fields = c->Desc().BrowseFields();
    for (size_t k = 0; k < fields.size(); ++k) {
      if (k) text += '\t';
      TVXObjField* f = c->Fields().Find(fields[k]->Name());
      if (f)
        text += Services().Settings.UserMode || fields[k]->HasOption(foPassword) ? f->GetText() : f->GetAsString();
    }
    text += "\r\n";
  }
  // The text ends with a NUL character of its own.
  text += '\0';
  temp.ComputeRecLen(true);
  TVXMemoryStream ms;
  // The clipboard always carries the children as a top-level sequence.
  for (int i = 0; i < temp.Count(); ++i) temp.Child(i)->SaveToStream(ms, 0);
  block = StreamToClipboardBlock(ms.Buffer());
  return true;
}

bool TVXFObj::PasteFromClipboard(TVXObj& rec, const std::vector<uint8_t>& block) {
  std::vector<uint8_t> stream;
  if (!ClipboardBlockToStream(block, stream)) return false;
  TVXFObj temp;
  temp.LoadFromBytes(stream, false);
  rec.UpdateLock();
  try {
    for (int i = 0; i < temp.Count(); ++i) {
      TVXObj* c = temp.Child(i);
      // Children the target does not allow are skipped without error; the target is sorted after
      // each added child.
      if (!rec.AllowsChild(c->RecID())) continue;
      rec.Add(c->RecID())->Assign(*c);
      rec.Sort();
    }
  } catch (...) {
    rec.UpdateUnlock();
    throw;
  }
  rec.UpdateUnlock();
  return true;
}

int TVXFObj::EditObj(TVXObj& rec, bool modal) { return elx::EditObj(rec, modal); }

int TVXFObj::BrowseObj(TVXObj& rec) { return elx::Browse(rec); }

TVXFKeeper& TVXFKeeper::Instance() {
  AssertUiThread();
  static TVXFKeeper keeper;
  return keeper;
}

// Tells each listener that is still registered when its turn comes (a listener may register or
// unregister others); called from the root's constructor and destructor, so nothing escapes.
template <class F>
static void TellListeners(const std::vector<IVXFKeeperListener*>& listeners, F&& tell) {
  // A copy is iterated because a listener may change FListeners during the loop.
  const std::vector<IVXFKeeperListener*> snapshot = listeners;
  for (IVXFKeeperListener* l : snapshot) {
    if (std::find(listeners.begin(), listeners.end(), l) == listeners.end()) continue;
    // Failures are logged one listener at a time, and the remaining listeners are still told.
    try {
      tell(*l);
    } catch (const std::exception& e) {
      LogLine(std::string("ERR: TVXFKeeper: ") + e.what());
    } catch (...) {
      LogLine("ERR: TVXFKeeper: unknown failure");
    }
  }
}

void TVXFKeeper::Add(TVXFObj* r) {
  FRoots.push_back(r);
  TellListeners(FListeners, [r](IVXFKeeperListener& l) { l.RootAdded(*r); });
}

void TVXFKeeper::Remove(TVXFObj* r) {
  // An unknown root is ignored, with no notification.
  if (std::find(FRoots.begin(), FRoots.end(), r) == FRoots.end()) return;
  FRoots.erase(std::remove(FRoots.begin(), FRoots.end(), r), FRoots.end());
  TellListeners(FListeners, [r](IVXFKeeperListener& l) { l.RootRemoved(*r); });
}

void TVXFKeeper::AddListener(IVXFKeeperListener* l) {
  // Null and repeated listeners are ignored.
  if (l && std::find(FListeners.begin(), FListeners.end(), l) == FListeners.end()) FListeners.push_back(l);
}

void TVXFKeeper::RemoveListener(IVXFKeeperListener* l) {
  FListeners.erase(std::remove(FListeners.begin(), FListeners.end(), l), FListeners.end());
}

// Roots are tried in the order they registered; an EVXObj from one root only moves the search on,
// and nullptr means no root found the path.
TVXObj* TVXFKeeper::FindObj(std::string_view path) {
  for (TVXFObj* r : FRoots) {
    TVXObj* out = nullptr;
    try {
      if (r->FindObj(path, 0, out)) return out;
    } catch (const EVXObj&) {
    }
  }
  return nullptr;
}

}  // namespace elx
