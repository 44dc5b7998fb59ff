#pragma once
// The root of every document (tag VXF) and the keeper of all open roots.
#include <memory>
#include <string>
#include <vector>

#include "core/VXObj.h"

namespace elx {

extern const TVXRecDesc VXFDesc;

class TVXFObj : public TVXObj {
 public:
  TVXFObj();
  ~TVXFObj() override;

  std::unique_ptr<TVXObj> CreateObj(TRecID tag) override;
  const TVXRecDesc* GetVXRecDescOf(TRecID tag) const override;
  // A new root assigned from this one, with the same file name.
  std::unique_ptr<TVXFObj> TakeCopy();

  int32_t Version() const;
  void SetVersion(int32_t v);

  // Clipboard transfer of the selected children of `rec` as a binary record stream
  // ("VXObjFormat": 32-bit count, then the bytes).
  bool CopyToClipboard(TVXObj& rec, std::vector<uint8_t>& block, std::string& text);
  bool PasteFromClipboard(TVXObj& rec, const std::vector<uint8_t>& block);

  // The editor or browser of a record of this file (core/DocumentOps.h).
  int EditObj(TVXObj& rec, bool modal);
  int BrowseObj(TVXObj& rec);
  // The record whose editor this root is opening right now (null: none). An exported editor
  // that falls back to the generic one edits the same record again; that second call must not
  // go back to the exported editor.
  TVXObj* OpeningEditorOf() const { return FOpening; }
  void SetOpeningEditorOf(TVXObj* rec) { FOpening = rec; }

 private:
  TVXObj* FOpening = nullptr;
};

// Told by the keeper when a root has joined it and when a root has left it (still alive then:
// the root leaves at the start of its destruction). The trees of open files listen.
class IVXFKeeperListener {
 public:
  virtual void RootAdded(TVXFObj& root) = 0;
  virtual void RootRemoved(TVXFObj& root) = 0;

 protected:
  ~IVXFKeeperListener() = default;
};

// All open roots, in creation order. Process-wide: only the user-interface thread may touch it
// (checked in debug builds, see core/UiThread.h).
class TVXFKeeper {
 public:
  static TVXFKeeper& Instance();
  const std::vector<TVXFObj*>& Roots() const { return FRoots; }
  void Add(TVXFObj* r);
  void Remove(TVXFObj* r);
  // Resolves a path in every open file in turn; the first success wins.
  TVXObj* FindObj(std::string_view path);
  // Listeners are told in registration order; what they raise is logged, never passed on.
  void AddListener(IVXFKeeperListener* l);
  void RemoveListener(IVXFKeeperListener* l);

 private:
  std::vector<TVXFObj*> FRoots;
  std::vector<IVXFKeeperListener*> FListeners;
};

// The clipboard block of the record format: count, then the stream; false when the block is
// damaged (a count larger than what follows).
bool ClipboardBlockToStream(const std::vector<uint8_t>& block, std::vector<uint8_t>& stream);
std::vector<uint8_t> StreamToClipboardBlock(const std::vector<uint8_t>& stream);

}  // namespace elx
