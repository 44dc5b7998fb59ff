#include <gtest/gtest.h>

#include "core/VXFObj.h"
#include "records/Chromatogram.h"
#include "records/Register.h"

namespace elx {

TEST(RecordSmoke, NewRecordHeader) {
  RegisterRecordTypes();
  TVXFObj root;
  TVXObj* a = root.Add(VXADID);
  EXPECT_EQ(a->RecSize(), 77);
  EXPECT_EQ(a->GetRecLen(), 77);
  EXPECT_EQ(a->Flags(), 0x01000000u | 0x40800024u);
}

}  // namespace elx
