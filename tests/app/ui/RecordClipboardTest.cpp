// Records copied from one document and pasted into another through the system clipboard.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

#include "app/ui/RecordClipboard.h"
#include "core/VXFObj.h"
#include "records/Chromatogram.h"
#include "records/Register.h"

namespace elx {
namespace {

TEST(RecordClipboard, CopiesAndPastesRecordsBetweenTwoDocuments) {
  RegisterRecordTypes();
  TVXFObj first, second;
  // Three peak records sit under one VXPID record; rows 0 and 2 are selected, so only Glycine and
  // the third peak are copied.
  TVXObj* peaks = first.Add(VXAID)->Add(VXPID);
  for (const char* name : {"Glycine", "Alanine", "Prolin\xE9"}) {  // a Windows-1252 "é"
    TVXObj* p = peaks->Add(VXPRID);
    Set(*p, TVXPRObj::PeakName, std::string(name));
  }
  peaks->Child(0)->SetFlag(rfSelected, true);
  peaks->Child(2)->SetFlag(rfSelected, true);
  ASSERT_TRUE(CopyRecords(first, *peaks));
  EXPECT_TRUE(ClipboardHasRecords());
  // Other programs get the records as text; the block starts with its byte count.
  const QMimeData* data = QApplication::clipboard()->mimeData();
  // The text form carries the 0xE9 byte as Unicode U+00E9, while the pasted record below keeps the
  // original byte.
  EXPECT_TRUE(data->text().contains(QString::fromUtf8("Prolin\u00e9")));
  const QByteArray block = data->data(kRecordMimeType);
  ASSERT_GE(block.size(), 4);
  // The first four bytes are a little-endian count of the bytes after them; a 104-byte block would
  // start with 100.
  const uint32_t count = uint8_t(block[0]) | uint8_t(block[1]) << 8 | uint8_t(block[2]) << 16 | uint32_t(uint8_t(block[3])) << 24;
  EXPECT_EQ(count + 4, uint32_t(block.size()));

  TVXObj* target = second.Add(VXAID)->Add(VXPID);
  // Pasted records are added under target, and the receiving document is marked modified.
  ASSERT_TRUE(PasteRecords(second, *target));
  ASSERT_EQ(target->Count(), 2);
  EXPECT_EQ(Get(*target->Child(0), TVXPRObj::PeakName), "Glycine");
  EXPECT_EQ(Get(*target->Child(1), TVXPRObj::PeakName), "Prolin\xE9");
  EXPECT_TRUE(second.Modified());
}

TEST(RecordClipboard, TextOrADamagedBlockPastesNothing) {
  RegisterRecordTypes();
  TVXFObj doc;
  TVXObj* target = doc.Add(VXAID)->Add(VXPID);
  // Plain text on the clipboard does not count as records.
  QApplication::clipboard()->setText("Glycine");
  EXPECT_FALSE(ClipboardHasRecords());
  EXPECT_FALSE(PasteRecords(doc, *target));
  auto* damaged = new QMimeData;
  // The count 0xFFFF claims 65535 bytes while only 3 follow, so the paste is refused and target
  // gains no records.
  damaged->setData(kRecordMimeType, QByteArray("\xff\xff\x00\x00" "abc", 7));  // counts more than follows
  QApplication::clipboard()->setMimeData(damaged);
  EXPECT_FALSE(PasteRecords(doc, *target));
  EXPECT_EQ(target->Count(), 0);
}

}  // namespace
}  // namespace elx
