#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/VXFObj.h"
#include "core/VXObjFields.h"
#include "records/Calibration.h"
#include "records/Chromatogram.h"
#include "records/Devices.h"
#include "records/Register.h"
#include "records/Sequences.h"
#include "tests/ReferenceData.h"
#include "tests/TestUtil.h"

namespace elx {
namespace {

std::vector<uint8_t> Save(TVXObj& root, int options) {
  TVXMemoryStream ms;
  root.SaveToStream(ms, options);
  return ms.Buffer();
}

std::string AsText(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

class RecordBehaviour : public ::testing::Test {
 protected:
  void SetUp() override { RegisterRecordTypes(); }
  test::TRecordingServices Services;
};

// ---------------------------------------------------------------- device property value

// Counts what a device property object bound to the record would see.
class TPropertyWatcher : public TVXObjBasicUsr {
 public:
  int ValueSet = 0, Changed = 0;
  std::string ValueAtNotice;

 protected:
  void VXObjValueSet() override {
    ++ValueSet;
    ValueAtNotice = Get(*VXObj(), TVXDPObj::ValueInPC);
  }
  void VXObjChanged() override { ++Changed; }
};

TEST_F(RecordBehaviour, SettingAPropertysValueAlwaysTellsItsUsers) {
  TVXFObj root;
  auto* prop = static_cast<TVXDPObj*>(root.Add(VXDRID)->Add(VXDPID));
  TPropertyWatcher watcher;
  watcher.SetVXObj(prop);
  TVXObjField& field = prop->FieldByName("ValueInPC");

  struct {
    const char* How;
    std::function<void()> Act;
    int ValueSet, Changed;  // counts so far
    const char* Value;      // ValueInPC afterwards
  } steps[] = {
      {"typed setter, new value", [&] { prop->SetValueInPC("5"); }, 1, 1, "5"},
      {"typed setter, same value", [&] { prop->SetValueInPC("5"); }, 2, 1, "5"},
      {"field display text, new value", [&] { field.SetText("7"); }, 3, 2, "7"},
      {"field display text, same value", [&] { field.SetText("7"); }, 4, 2, "7"},
      {"another field", [&] { prop->SetFieldText("ValueInDevice", "9"); }, 4, 3, "7"},
  };
  for (auto& s : steps) {
    SCOPED_TRACE(s.How);
    s.Act();
    EXPECT_EQ(watcher.ValueSet, s.ValueSet);
    EXPECT_EQ(watcher.Changed, s.Changed);
    EXPECT_EQ(Get(*prop, TVXDPObj::ValueInPC), s.Value);
    EXPECT_EQ(watcher.ValueAtNotice, s.Value);  // the value is stored before the users hear of it
  }
  watcher.SetVXObj(nullptr);
}

// ---------------------------------------------------------------- user passwords

TEST_F(RecordBehaviour, PasswordsAreMaskedOnDisplayAndKeptInTheFiles) {
  struct {
    const char* Stored;
    const char* Shown;
  } cases[] = {{"", ""}, {"s3cret", "****"}, {"a much longer one", "****"}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.Stored);
    TVXFObj root;
    TVXObj* user = root.Add(VXUID)->Add(VXURID);
    Set(*user, TVXURObj::UserName, std::string("bob"));
    Set(*user, TVXURObj::Password, std::string(c.Stored));
    EXPECT_EQ(user->FieldByName("Password").GetText(), c.Shown);
    EXPECT_EQ(user->FieldByName("Password").GetAsString(), c.Stored);
    EXPECT_EQ(user->FieldByName("UserName").GetText(), "bob");  // only the password is hidden

    for (int options : {0, int(soText)}) {
      SCOPED_TRACE(options ? "text form" : "binary form");
      std::vector<uint8_t> bytes = Save(root, options);
      if (options) {
        EXPECT_NE(AsText(bytes).find(std::string("Password=") + c.Stored + "\r\n"), std::string::npos);
      }
      TVXFObj loaded;
      loaded.LoadFromBytes(bytes, options != 0);
      EXPECT_EQ(Get(*loaded.Child(0)->Child(0), TVXURObj::Password), c.Stored);
    }
  }
}

TEST_F(RecordBehaviour, PasswordsAreMaskedInClipboardTextAndListings) {
  for (bool userMode : {true, false}) {
    SCOPED_TRACE(userMode ? "user mode on" : "user mode off");
    [&] {
      elx::Services().Settings.UserMode = userMode;
      TVXFObj root;
      TVXObj* users = root.Add(VXUID);
      TVXObj* user = users->Add(VXURID);
      Set(*user, TVXURObj::Password, std::string("s3cret"));
      user->SetFlag(rfSelected, true);
      std::vector<uint8_t> block;
      std::string text;
      ASSERT_TRUE(root.CopyToClipboard(*users, block, text));
      EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
      TVXMemoryStream xml;
      root.WriteXml(xml);
      std::string listing(xml.Bytes().begin(), xml.Bytes().end());
      EXPECT_EQ(listing.find("s3cret"), std::string::npos) << listing;
      EXPECT_NE(listing.find("Password=\"****\""), std::string::npos) << listing;
      // The record stream on the clipboard carries the password: pasting keeps it.
      TVXFObj other;
      TVXObj* target = other.Add(VXUID);
      ASSERT_TRUE(other.PasteFromClipboard(*target, block));
      EXPECT_EQ(Get(*target->Child(0), TVXURObj::Password), "s3cret");
    }();
  }
}

TEST_F(RecordBehaviour, APasswordEditorHandingBackTheMaskKeepsThePassword) {
  struct {
    const char* Typed;
    const char* Stored;
  } cases[] = {{"****", "s3cret"}, {"n3w", "n3w"}, {"", ""}, {"***", "***"}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.Typed);
    TVXFObj root;
    TVXObj* user = root.Add(VXUID)->Add(VXURID);
    Set(*user, TVXURObj::Password, std::string("s3cret"));
    user->FieldByName("Password").SetText(c.Typed);
    EXPECT_EQ(Get(*user, TVXURObj::Password), c.Stored);
  }
}

// ---------------------------------------------------------------- lengths read from files

// A damaged length in a file is checked against the bytes that are there: the load fails with
// a framework error instead of reading past the end or allocating what the number says.
TEST_F(RecordBehaviour, LengthsReadFromAFileAreBounded) {
  struct {
    const char* What;
    TRecID Tag;
    size_t Offset;  // in the record's bytes
    int Width;      // 1 or 4
    uint32_t Value;
    int Code;  // expected failure; 0: loads
  } cases[] = {
      {"text length past the end", VXDPID, 47, 4, 0x7FFFFFF0u, 4009},
      {"record length past the end", VXDPID, 32, 4, 0x7FFFFFFFu, 4009},
      {"record length below the header", VXDPID, 32, 4, 12, 4004},
      {"data length past the end", VXADID, 28, 4, 0x40000000u, 4009},
      {"negative data length", VXADID, 28, 4, 0xFFFFFFF0u, 4009},
      {"short string longer than its field", VXDPID, 40, 1, 200, 0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.What);
    TVXFObj root;
    TVXObj* r = root.Add(c.Tag);
    if (c.Tag == VXDPID) {
      Set(*r, TVXDPObj::PropIDStr, std::string("12"));
      Set(*r, TVXDPObj::PropDesc, std::string("Temp"));
    } else {
      float point[2] = {1, 2};
      r->DataStream().Write(point, sizeof point);
    }
    std::vector<uint8_t> bytes = Save(root, 0);
    if (c.Width == 1)
      bytes[c.Offset] = uint8_t(c.Value);
    else
      std::memcpy(bytes.data() + c.Offset, &c.Value, 4);
    TVXFObj loaded;
    if (c.Code) {
      try {
        loaded.LoadFromBytes(bytes, false);
        ADD_FAILURE() << "loaded";
      } catch (const EVXObj& e) {
        EXPECT_EQ(e.Code(), c.Code) << e.what();
      }
    } else {
      loaded.LoadFromBytes(bytes, false);
      std::string id = Get(*loaded.Child(0), TVXDPObj::PropIDStr);
      EXPECT_EQ(id.size(), 6u);
      EXPECT_EQ(id.substr(0, 2), "12");
      EXPECT_EQ(Get(*loaded.Child(0), TVXDPObj::PropDesc), "Temp");
    }
  }
}

// ---------------------------------------------------------------- fields added after the first files

void CollectPeaks(TVXObj& r, std::vector<TVXObj*>& out) {
  for (int i = 0; i < r.Count(); ++i) {
    if (r.Child(i)->RecID() == VXPRID) out.push_back(r.Child(i));
    CollectPeaks(*r.Child(i), out);
  }
}

// The example document was written before peaks had an amount unit: its method peaks read it
// empty, and the fields before it as they were (the data line is the last of them).
TEST_F(RecordBehaviour, PeaksOfTheExampleDocumentReadNoAmountUnit) {
  TVXFObj doc;
  doc.LoadFromFile((test::ReferenceDir() / ".." / ".." / "examples" / "Example.VXF").string());
  std::vector<TVXObj*> peaks;
  CollectPeaks(doc, peaks);
  ASSERT_FALSE(peaks.empty());
  EXPECT_EQ(Get(*peaks[0], TVXPRObj::PeakName), "Aspartic acid");
  EXPECT_EQ(Get(*peaks[0], TVXPRObj::X), 150.0f);
  for (TVXObj* p : peaks) {
    EXPECT_EQ(Get(*p, TVXPRObj::AmountUnit), "");
    EXPECT_FALSE(Get(*p, TVXPRObj::PeakName).empty());
    EXPECT_EQ(Get(*p, TVXPRObj::DataName), "UV");
  }
}

// A peak and a composed calibration peak: written as older files held them (without the amount
// unit at their end) they read it empty and keep the rest; written now they keep it in both
// file forms.
TEST_F(RecordBehaviour, TheAmountUnitIsReadWhereItIsAndEmptyWhereItIsNot) {
  const struct {
    const char* Name;
    TRecID Tag;
    int OldSize;
  } rows[] = {{"peak", VXPRID, 167}, {"composed calibration peak", UCPRID, 144}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    TVXFObj root;
    TVXObj* r = root.Add(row.Tag);
    r->FieldByName("PeakName").SetText("lactose");
    r->FieldByName("DataName").SetText("RI");
    r->FieldByName("AmountUnit").SetText("mg/mL");

    for (int options : {0, int(soText)}) {
      SCOPED_TRACE(options ? "text form" : "binary form");
      TVXFObj loaded;
      loaded.LoadFromBytes(Save(root, options), options != 0);
      if (loaded.Count() != 1) {
        ADD_FAILURE() << loaded.Count() << " records";
        continue;
      }
      EXPECT_EQ(loaded.Child(0)->FieldByName("AmountUnit").GetText(), "mg/mL");
      EXPECT_EQ(loaded.Child(0)->FieldByName("PeakName").GetText(), "lactose");
    }

    // The older binary form: the record as long as its fields were, the unit's 13 bytes not there.
    std::vector<uint8_t> bytes = Save(root, 0);
    const int width = 13;
    bytes.resize(bytes.size() - width);
    uint32_t recLen;
    std::memcpy(&recLen, bytes.data() + 32, 4);
    recLen -= width;
    std::memcpy(bytes.data() + 32, &recLen, 4);
    const int32_t oldSize = row.OldSize;
    std::memcpy(bytes.data() + 4, &oldSize, 4);
    // The older text form: no line for it.
    std::string text = AsText(Save(root, soText));
    const size_t at = text.find("  AmountUnit=mg/mL\r\n");
    ASSERT_NE(at, std::string::npos) << text;
    text.erase(at, text.find('\n', at) + 1 - at);
    for (int options : {0, int(soText)}) {
      SCOPED_TRACE(options ? "older text form" : "older binary form");
      TVXFObj loaded;
      loaded.LoadFromBytes(options ? std::vector<uint8_t>(text.begin(), text.end()) : bytes, options != 0);
      if (loaded.Count() != 1) {
        ADD_FAILURE() << loaded.Count() << " records";
        continue;
      }
      TVXObj& l = *loaded.Child(0);
      EXPECT_EQ(l.FieldByName("AmountUnit").GetText(), "");
      EXPECT_EQ(l.FieldByName("PeakName").GetText(), "lactose");
      EXPECT_EQ(l.FieldByName("DataName").GetText(), "RI");
      // Saved again, it has the whole record of today.
      EXPECT_EQ(Save(loaded, 0).size(), Save(root, 0).size());
    }
  }
}

// ---------------------------------------------------------------- sample row date

TEST_F(RecordBehaviour, ANewSampleRowIsDatedByTheInstalledClock) {
  struct {
    const char* What;
    std::function<double()> Clock;
    int32_t Packed;
    const char* Shown;
  } cases[] = {
      {"no clock installed", nullptr, 0, ""},
      {"2026-12-12 10:30", [] { return 46368.4375; }, 1569477568, "2026-12-12 10:30:00"},
      {"before file dates begin", [] { return 100.0; }, 0, ""},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.What);
    elx::Services().Now = c.Clock;
    TVXFObj root;
    TVXObj* sequence = root.Add(VXSQID);
    root.SetModified(false);
    TVXObj* row = sequence->Add(VXSRID);
    EXPECT_EQ(Get(*row, TVXSRObj::DateTime), c.Packed);
    EXPECT_EQ(row->FieldByName("DateTime").GetText(), c.Shown);
    // Loading a row keeps the stored date.
    std::vector<uint8_t> bytes = Save(root, 0);
    elx::Services().Now = [] { return 46000.0; };
    TVXFObj loaded;
    loaded.LoadFromBytes(bytes, false);
    EXPECT_EQ(Get(*loaded.Child(0)->Child(0), TVXSRObj::DateTime), c.Packed);
  }

}

}  // namespace
}  // namespace elx
