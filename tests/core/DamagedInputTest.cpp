// Damaged record files: every length, size and count read from a file is checked, and a damaged
// file fails with an EVXObj (or loads what it can) without crashing or allocating without bound.
#include <gtest/gtest.h>

#include <functional>

#include "core/EVXObj.h"
#include "tests/core/TestTypes.h"

namespace elx::test {
namespace {

// Only needs the record types that TRecordTest provides.
class DamagedInput : public TRecordTest {};

// Either asks only that loading returns through Load. Neither the outcome nor, unless Code is set,
// the error code is checked.
enum class TOutcome { Fails, Loads, Either };

// Loads the bytes into a fresh root; the outcome, and for failures the code.
struct TResult {
  // Loads comes back with Code 0 and empty Text.
  TOutcome Outcome;
  int Code = 0;
  std::string Text;
};

// Only EVXObj counts as a proper failure for binary input. A conversion error is accepted only
// from the text form and gets code -1. Any other exception adds a test failure and returns Either,
// so a case expecting Fails or Loads then fails its outcome check too.
TResult Load(const std::vector<uint8_t>& bytes, bool text, TVXFObj& root) {
  try {
    root.LoadFromBytes(bytes, text);
    return {TOutcome::Loads};
  } catch (const EVXObj& e) {
    return {TOutcome::Fails, e.Code(), e.what()};
  } catch (const EConvertError& e) {
    // A value text that is not a number: the conversion error of the text form.
    if (text) return {TOutcome::Fails, -1, e.what()};
    ADD_FAILURE() << "conversion error from a binary file: " << e.what();
  } catch (const std::exception& e) {
    ADD_FAILURE() << "unexpected exception: " << e.what();
  }
  return {TOutcome::Either};
}

// A sample with one data line, then a view with its limits:
//   TSA @0 (fields to SampleEnd) | TSAD @LineAt (8 data bytes) | TSV @ViewAt | TSVL @LimitsAt
struct TImage {
  std::vector<uint8_t> B;
  // SampleAt stays 0 because the sample is the first record of the bytes, and the image has no
  // root header.
  size_t SampleAt = 0, LineAt = 0, ViewAt = 0, LimitsAt = 0;
};

TImage ValidImage() {
  TVXFObj root;
  TVXObj* sample = root.Add(TSAID);
  sample->SetName("S");
  TVXObj* line = sample->Add(TSADID);
  Put(*line, "DataName", "L");
  // Eight bytes make the line a data record with a non-empty stream, so the DataLen cases below
  // have something to overrun.
  FillData(*line, 8, 1);
  root.Add(TSVID)->Add(TSVLID);
  TImage img;
  img.B = BinaryOf(root);
  // The sample's 32-bit value at offset 32 is its record length, and its child starts right after
  // it. That length is the line's offset because the sample starts at 0.
  img.LineAt = GetLE32(img.B, 32);
  // The value at offset 28 is the sample's DataLen, the bytes of everything nested in it. The view
  // therefore follows at LineAt plus that length.
  img.ViewAt = img.LineAt + GetLE32(img.B, 28);
  // The view has no field bytes, so its 40-byte header is its whole record and the limits follow
  // straight after.
  img.LimitsAt = img.ViewAt + 40;
  return img;
}

struct TCorruption {
  std::string_view Name;
  // Changes the image in place; it runs on a fresh copy for every case.
  std::function<void(TImage&)> Apply;
  TOutcome Expected;
  // 0 accepts any code, including the -1 of conversion errors.
  int Code;  // 0: any
};

// Every case starts from a valid image, changes one thing, and loads it into a fresh root.
// Whatever the outcome, the root must not be left locked.
TEST_F(DamagedInput, EachCorruptionFailsInOrderOrLoadsWhatItCan) {
  // Overwrites the 32-bit value at an offset within one of the records.
  auto set = [](size_t TImage::*at, size_t off, uint32_t v) {
    return [=](TImage& i) { SetLE32(i.B, i.*at + off, v); };
  };
  // A plain alias so the sample's cases read like the others.
  auto sample = &TImage::SampleAt;
  const TCorruption cases[] = {
      {"RecLen 39", set(&TImage::LimitsAt, 32, 39), TOutcome::Fails, 4004},
      {"RecLen 0", set(&TImage::LimitsAt, 32, 0), TOutcome::Fails, 4004},
      {"RecLen negative", set(&TImage::LimitsAt, 32, 0xFFFFFFFF), TOutcome::Fails, 4004},
      {"RecLen beyond the end", set(sample, 32, 0x7FFFFFFF), TOutcome::Fails, 0},
      {"text length beyond the end", set(&TImage::LineAt, 40, 0x7FFFFFF0), TOutcome::Fails, 0},
      {"text length negative", set(&TImage::LineAt, 40, 0xFFFFFFFB), TOutcome::Either, 0},
      {"DataLen of data beyond the end", set(&TImage::LineAt, 28, 0x7FFFFFFF), TOutcome::Fails, 0},
      {"DataLen of data negative", set(&TImage::LineAt, 28, 0x80000000), TOutcome::Fails, 0},
      {"DataLen of container beyond the end", set(&TImage::ViewAt, 28, 1000), TOutcome::Fails, 0},
      {"DataLen of container negative", set(&TImage::ViewAt, 28, 0xFFFFFFFF), TOutcome::Fails, 0},
      {"child overruns its parent", [](TImage& i) { SetLE32(i.B, 28, GetLE32(i.B, 28) - 4); }, TOutcome::Fails, 0},
      {"header cut short", [](TImage& i) { i.B.resize(i.ViewAt + 20); }, TOutcome::Fails, 0},
      {"head cut short", [](TImage& i) { i.B.resize(i.ViewAt + 5); }, TOutcome::Loads, 0},
      {"unknown tag", set(&TImage::ViewAt, 0, StrToRecID("QQQQ")), TOutcome::Fails, 4003},
      {"root nested in a record", set(&TImage::LimitsAt, 0, StrToRecID("VXF")), TOutcome::Fails, 4042},
      {"tag 0 inside a container", set(&TImage::LimitsAt, 0, 0), TOutcome::Fails, 4009},
      {"tag 0 ends the file", set(&TImage::ViewAt, 0, 0), TOutcome::Loads, 0},
      {"RecSize huge", set(&TImage::LimitsAt, 4, 0x7FFFFFFF), TOutcome::Loads, 0},
      {"RecSize negative", set(&TImage::LimitsAt, 4, 0x80000000), TOutcome::Loads, 0},
      {"leaf flagged as container", set(&TImage::LimitsAt, 8, 0x00800000), TOutcome::Loads, 0},
      {"container flagged as data", set(&TImage::ViewAt, 8, 0x40800000), TOutcome::Loads, 0},
      {"data flagged as leaf", set(&TImage::LineAt, 8, 0), TOutcome::Fails, 0},
  };
  for (const TCorruption& c : cases) {
    SCOPED_TRACE(c.Name);
    TImage img = ValidImage();
    c.Apply(img);
    TVXFObj root;
    TResult r = Load(img.B, false, root);
    // Either cases skip only this check; a nonzero Code would still be compared below.
    if (c.Expected != TOutcome::Either) {
      EXPECT_EQ(r.Outcome, c.Expected) << r.Text;
    }
    if (c.Code) {
      EXPECT_EQ(r.Code, c.Code) << r.Text;
    }
    // Checked after failures as well as loads: an exception must not leave the tree locked.
    EXPECT_FALSE(root.IsLocked());
  }
}

// The nesting is 100000 deep in both forms. Each record is well formed, so only the depth can make
// loading fail.
TEST_F(DamagedInput, UnboundedNestingFails) {
  const size_t depth = 100000;
  std::vector<uint8_t> bin;
  // 40 bytes per header, since each record is a header without fields.
  bin.reserve(depth * 40);
  for (size_t k = 0; k < depth; ++k) {
    // DataLen covers every later header. For k = 0 that is 40 * 99999; for the last record it is
    // 0. Each record therefore holds exactly the next one.
    auto h = Header("TSV", 40, rfTrailing, int32_t(40 * (depth - k - 1)), 40);
    bin.insert(bin.end(), h.begin(), h.end());
  }
  std::string text;
  // All 100000 begin lines come first, then as many end lines, giving the same depth as the binary
  // form.
  for (size_t k = 0; k < depth; ++k) text += "TSV begin\r\n";
  for (size_t k = 0; k < depth; ++k) text += "end\r\n";
  for (bool asText : {false, true}) {
    SCOPED_TRACE(asText);
    TVXFObj root;
    // The text is passed as bytes with the text flag set. The binary vector is used as it stands.
    TResult r = Load(asText ? std::vector<uint8_t>(text.begin(), text.end()) : bin, asText, root);
    EXPECT_EQ(r.Outcome, TOutcome::Fails);
  }
}

// Every prefix of a valid file, and every single byte overwritten, loads or fails with an EVXObj.
TEST_F(DamagedInput, EveryPrefixAndEveryOverwrittenByteIsHandled) {
  // Both file versions are covered because version 1 adds a root header in front of the records.
  for (int version : {0, 1}) {
    SCOPED_TRACE(version);
    TRecordingServices services({.FileVersion = version});
    TVXFObj built;
    BuildFullTree(built);
    const std::vector<uint8_t> bin = BinaryOf(built);
    const std::string text = TextOf(built);
    // n stops before the full length, so every prefix is cut short, down to the empty one.
    // Outcomes are not checked here: Load itself reports any exception that is not an EVXObj.
    for (size_t n = 0; n < bin.size(); ++n) {
      TVXFObj root;
      Load(std::vector<uint8_t>(bin.begin(), bin.begin() + std::ptrdiff_t(n)), false, root);
    }
    for (size_t n = 0; n < text.size(); ++n) {
      TVXFObj root;
      Load(std::vector<uint8_t>(text.begin(), text.begin() + std::ptrdiff_t(n)), true, root);
    }
    // Four byte values written at every position of a fresh copy, one position at a time.
    for (uint8_t value : {0x00, 0x7F, 0x80, 0xFF})
      for (size_t at = 0; at < bin.size(); ++at) {
        std::vector<uint8_t> damaged = bin;
        damaged[at] = value;
        TVXFObj root;
        Load(damaged, false, root);
      }
  }
}

// Error is the whole expected message: the record tag or VXF, the code, then the detail and, for
// format errors, the line counted from 1.
struct TTextCase {
  std::string_view Name;
  std::string_view Text;
  std::string_view Error;
};

// Each text is loaded and its message compared in full. A conversion error would appear here with
// its own text.
TEST_F(DamagedInput, TextFormatErrorsNameTheLine) {
  const TTextCase cases[] = {
      {"not a begin line", "TSV\r\nend\r\n", "VXF 4017 Invalid ASC format - \" begin\" missing. Line 1"},
      {"end missing", "TSV begin\r\n  Options=1\r\n", "TSV 4017 Invalid Asc format: \"end\" missing. Line 2"},
      {"empty line among fields", "TSV begin\r\n\r\nend\r\n", "TSV 4017 Invalid Asc format: \"end\" missing. Line 2"},
      {"no = in a field line", "TSV begin\r\n  Options\r\nend\r\n",
       "TSV 4017 Invalid Asc format: \"=\" missing. Line 2"},
      {"trailing empty line", "TSV begin\r\nend\r\n\r\n", "VXF 4017 Invalid ASC format - \" begin\" missing. Line 3"},
      {"unknown field", "TSV begin\r\n  Colour=red\r\nend\r\n", "TSV 4027 Colour=red"},
      {"unknown tag", "QQQQ begin\r\nend\r\n", "VXF 4003 Invalid RecID QQQQ"},
      {"unknown short tag in a record", "TSV begin\r\n  QQ begin\r\n  end\r\nend\r\n", "VXF 4003 Invalid RecID QQ"},
      {"child of a leaf", "TSVL begin\r\n  TSVL begin\r\n  end\r\nend\r\n", "TSVL 4006 Add TSVL"},
      {"root in a record", "TSV begin\r\n  VXF begin\r\n  end\r\nend\r\n", "TSV 4042 "},
      {"data in a container", "TSV begin\r\n  Data begin\r\n    00\r\n  end\r\nend\r\n", "TSV 4007 Data 2"},
      {"odd hex digits", "TSAD begin\r\n  Data begin\r\n    001\r\n  end\r\nend\r\n",
       "TSAD 4017 Invalid hexadecimal data. Line 3"},
  };
  // A fresh root per case, so an earlier failure cannot leave records behind.
  for (const TTextCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TVXFObj root;
    TResult r = Load(std::vector<uint8_t>(c.Text.begin(), c.Text.end()), true, root);
    EXPECT_EQ(r.Text, c.Error);
    // The failing load must also release the lock on the root.
    EXPECT_FALSE(root.IsLocked());
  }
}

}  // namespace
}  // namespace elx::test
