/*
 * Keeps one process-wide table from record tag to static description and factory, created on first
 * use. RegisterRecordType fills it and the other functions only read it.
 */
#include "core/VXRegistry.h"

#include <map>
#include <vector>

#include "core/EVXObj.h"
#include "core/VXObj.h"

namespace elx {

namespace {
struct TEntry {
  const TVXRecDesc* Desc;
  TVXFactory Factory;
};
std::map<TRecID, TEntry>& Registry() {
  static std::map<TRecID, TEntry> r;
  return r;
}
}  // namespace

void RegisterRecordType(const TVXRecDesc& desc, TVXFactory factory) {
  // Registering a tag again replaces its entry. Only the address of desc is kept.
  Registry()[StrToRecID(desc.Tag)] = TEntry{&desc, factory};
}

const TVXRecDesc* FindRecDesc(TRecID tag) {
  auto it = Registry().find(tag);
  return it == Registry().end() ? nullptr : it->second.Desc;
}

std::unique_ptr<TVXObj> CreateRecord(TRecID tag, TRecID root) {
  auto it = Registry().find(tag);
  if (it == Registry().end() || !it->second.Factory)
    throw EVXObj(root, TVXObjError::InvalidRecID, "Invalid RecID " + RecIDToDetail(tag));
  return it->second.Factory();
}

std::vector<TRecID> RegisteredTags() {
  std::vector<TRecID> out;
  // Tags come out in ascending TRecID order, since the table is a std::map.
  for (auto& [tag, e] : Registry()) out.push_back(tag);
  return out;
}

}  // namespace elx
