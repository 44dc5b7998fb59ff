// What arrives from a file or the clipboard never points into this process or at a file named
// inside it: the external-data flag is dropped, and record references ("_Ptr", "_Src_Ptr") are
// cleared, whichever way the records came in.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/EVXObj.h"

#include "tests/core/TestTypes.h"

namespace elx::test {
namespace {

// Each test builds records in one file root and carries them into another, then checks what
// arrived.
class UntrustedInput : public TRecordTest {};

enum class TWay { Binary, Text, Paste };

// The same source goes in three ways: loaded as binary, loaded as text, and pasted into a TSTK
// box. On every way the copy must keep its name, its five data bytes and the Item value. It must
// lose the external-data flag, and both reference fields must read "0".
TEST_F(UntrustedInput, ExternalDataFlagAndRecordReferencesAreDropped) {
  TTempDir dir;
  const std::string outside = dir / "outside.bin";
  TVXFObj src;
  TVXObj* data = src.Add(StrToRecID("TSTD"));
  data->SetName(outside);
  FillData(*data, 5, 'a');
  data->SetFlag(rfExternalData, true);  // the stream stays in memory: only the flag travels
  TVXObj* chooser = src.Add(StrToRecID("TSTS"));
  Put(*chooser, "Item", "two");
  // Both references hold live handles of this process: the source root and the data record.
  Put(*chooser, "Item_Src_Ptr", std::to_string(src.Handle()));
  Put(*chooser, "Item_Ptr", std::to_string(data->Handle()));
  const std::vector<uint8_t> bin = BinaryOf(src);
  const std::string text = TextOf(src);
  // The written text still carries the real handle, so the clearing seen below happens while
  // reading.
  ASSERT_NE(text.find("Item_Src_Ptr=" + std::to_string(src.Handle())), std::string::npos);

  for (TWay way : {TWay::Binary, TWay::Text, TWay::Paste}) {
    SCOPED_TRACE(way == TWay::Binary ? "binary" : way == TWay::Text ? "text" : "paste");
    // The lambda lets an ASSERT end only the current way and still run the others.
    [&] {
      TVXFObj dst;
      TVXObj* into = &dst;
      switch (way) {
        case TWay::Binary: dst.LoadFromBytes(bin, false); break;
        case TWay::Text: LoadText(dst, text); break;
        case TWay::Paste:
          // On paste the records land under the box, so the checks below use into and not the
          // root.
          into = dst.Add(StrToRecID("TSTK"));
          ASSERT_TRUE(dst.PasteFromClipboard(*into, StreamToClipboardBlock(bin)));
          break;
      }
      ASSERT_EQ(into->Count(), 2);
      TVXObj* d = into->Child(0);
      TVXObj* c = into->Child(1);
      EXPECT_FALSE(d->HasFlags(rfExternalData));
      EXPECT_EQ(d->GetName(), outside);
      EXPECT_EQ(d->DataStream().Size(), 5u);
      EXPECT_EQ(Raw(*c, "Item"), "two");
      EXPECT_EQ(Raw(*c, "Item_Src_Ptr"), "0");
      EXPECT_EQ(Raw(*c, "Item_Ptr"), "0");
      // The flag is gone, so saving the copy must create no file at the path the record names.
      dst.SaveToFile(dir / "copy.VXF");
      EXPECT_FALSE(std::filesystem::exists(outside));
    }();
  }
}

TEST_F(UntrustedInput, DamagedClipboardBlocksAreRefused) {
  TVXFObj src;
  src.Add(TSVID)->Add(TSVLID);
  std::vector<uint8_t> stream = BinaryOf(src);
  std::vector<uint8_t> block = StreamToClipboardBlock(stream);
  // A clipboard block is a 4-byte little-endian byte count followed by the stream itself.
  ASSERT_EQ(block.size(), stream.size() + 4);
  EXPECT_EQ(GetLE32(block, 0), stream.size());

  std::vector<uint8_t> out;
  // Each block must be refused both by the decoder and by paste, and the box must stay empty. The
  // cases are a count one past the bytes present, a count of 0xFFFFFFFF, and two bytes that cannot
  // hold a count.
  const std::pair<std::string_view, std::vector<uint8_t>> refused[] = {
      {"count one beyond the bytes", [&] { auto b = block; SetLE32(b, 0, uint32_t(stream.size() + 1)); return b; }()},
      {"count near 4 GB", [&] { auto b = block; SetLE32(b, 0, 0xFFFFFFFF); return b; }()},
      {"no count", Bytes({1, 0})},
  };
  for (auto& [name, b] : refused) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(ClipboardBlockToStream(b, out));
    TVXFObj dst;
    TVXObj* box = dst.Add(TSAID);
    EXPECT_FALSE(dst.PasteFromClipboard(*box, b));
    EXPECT_EQ(box->Count(), 0);
  }
  ASSERT_TRUE(ClipboardBlockToStream(block, out));
  EXPECT_EQ(out, stream);

  // A block of the right size whose records are damaged: the target stays as it was.
  std::vector<uint8_t> damaged = block;
  // The outer count still matches the bytes, so only the record reader can reject this block. It
  // must throw and leave the sample empty and unlocked.
  SetLE32(damaged, 4 + 40 + 32, 12);  // the TSVL's RecLen
  TVXFObj dst;
  TVXObj* sample = dst.Add(TSAID);
  EXPECT_THROW(dst.PasteFromClipboard(*sample, damaged), EVXObj);
  EXPECT_EQ(sample->Count(), 0);
  EXPECT_FALSE(sample->IsLocked());
}

// Of the three top-level records, the TSV with its TSVL and the TSAD are kept. The lone TSVL is
// skipped, so the sample gets two children in source order.
TEST_F(UntrustedInput, PasteAddsOnlyTheTypesTheTargetAllows) {
  TVXFObj src;
  src.Add(TSVID)->Add(TSVLID);  // allowed in a sample
  src.Add(TSVLID);               // not allowed in a sample
  Put(*src.Add(TSADID), "DataName", "pasted");
  TVXFObj dst;
  TVXObj* sample = dst.Add(TSAID);
  ASSERT_TRUE(dst.PasteFromClipboard(*sample, StreamToClipboardBlock(BinaryOf(src))));
  ASSERT_EQ(sample->Count(), 2);
  EXPECT_EQ(sample->Child(0)->TagText(), "TSV");
  EXPECT_EQ(sample->Child(0)->Count(), 1);
  EXPECT_EQ(sample->Child(1)->GetName(), "pasted");
}

TEST_F(UntrustedInput, CopyCarriesTheSelectedChildrenOnly) {
  TVXFObj src;
  TVXObj* sample = src.Add(TSAID);
  for (auto name : {"one", "two", "three"}) Put(*sample->Add(TSADID), "DataName", name);
  std::vector<uint8_t> block;
  std::string text;
  ASSERT_TRUE(src.CopyToClipboard(*sample, block, text));
  EXPECT_TRUE(block.empty());  // nothing selected: nothing placed
  sample->Child(0)->SetFlag(rfSelected, true);
  sample->Child(2)->SetFlag(rfSelected, true);
  // With children 0 and 2 selected, the paste yields "one" and "three" in that order.
  ASSERT_TRUE(src.CopyToClipboard(*sample, block, text));
  TVXFObj dst;
  TVXObj* target = dst.Add(TSAID);
  ASSERT_TRUE(dst.PasteFromClipboard(*target, block));
  ASSERT_EQ(target->Count(), 2);
  EXPECT_EQ(target->Child(0)->GetName(), "one");
  EXPECT_EQ(target->Child(1)->GetName(), "three");
}

}  // namespace
}  // namespace elx::test
