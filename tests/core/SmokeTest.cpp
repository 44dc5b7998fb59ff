#include <gtest/gtest.h>

#include "tests/core/TestTypes.h"

namespace elx::test {

TEST(RecordSmoke, NewRecordHeader) {
  RegisterTestTypes();
  TVXFObj root;
  TVXObj* a = root.Add(TSADID);
  EXPECT_EQ(a->RecSize(), 56);  // 40-byte header + two texts, two singles
  EXPECT_EQ(a->GetRecLen(), 56);
  EXPECT_EQ(a->Flags(), 0x01000000u | 0x40800024u);
}

}  // namespace elx::test
