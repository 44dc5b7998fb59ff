#pragma once
// Tag to record class: filled by an explicit registration call at start-up.
#include <memory>
#include <vector>

#include "core/RecID.h"
#include "core/VXRecDesc.h"

namespace elx {

class TVXObj;
using TVXFactory = std::unique_ptr<TVXObj> (*)();

void RegisterRecordType(const TVXRecDesc& desc, TVXFactory factory);
// The static table of a registered tag (the root's own for VXF), or null.
const TVXRecDesc* FindRecDesc(TRecID tag);
// A new record of the tag. An unknown tag fails 4003 "Invalid RecID " and the tag, raised by
// the root whose registry was asked (`root`: a VXF, VXR or VXO tag; the file root by default).
std::unique_ptr<TVXObj> CreateRecord(TRecID tag, TRecID root = StrToRecID("VXF"));
std::vector<TRecID> RegisteredTags();

template <class T>
std::unique_ptr<TVXObj> MakeRecord() {
  return std::make_unique<T>();
}

}  // namespace elx
