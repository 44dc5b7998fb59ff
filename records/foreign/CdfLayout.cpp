// The classic header:
//   magic ('C' 'D' 'F' version) numrecs dim_list gatt_list var_list
//   list  = tag count element*          (tag 0 and count 0: absent)
//   dim   = name length                 (length 0: the record dimension)
//   attr  = name type count values      (values padded to 4 bytes)
//   var   = name ndims dimid* attr_list type vsize begin
//   name  = count bytes                 (padded to 4 bytes)
// All integers big-endian, 32-bit; begin is 64-bit in version 2.
#include "records/foreign/CdfLayout.h"

#include <limits>

namespace elx {

namespace {

enum TCdfTag : uint32_t { ctAbsent = 0, ctDimension = 0x0A, ctVariable = 0x0B, ctAttribute = 0x0C };
// The external types of the classic format.
enum TCdfType : uint32_t { cyByte = 1, cyChar = 2, cyShort = 3, cyInt = 4, cyFloat = 5, cyDouble = 6 };

constexpr uint32_t kStreamingRecords = 0xFFFFFFFF;
constexpr uint32_t kMaxName = 256;      // longest name the library writes
constexpr uint32_t kMaxVarDims = 1024;  // most dimensions of one variable
constexpr uint64_t kNoSize = std::numeric_limits<uint64_t>::max();

uint64_t TypeSize(uint32_t type) {
  switch (type) {
    case cyByte:
    case cyChar: return 1;
    case cyShort: return 2;
    case cyInt:
    case cyFloat: return 4;
    case cyDouble: return 8;
    default: return 0;
  }
}

// Saturating arithmetic: sizes from a damaged header must not wrap round.
uint64_t Mul(uint64_t a, uint64_t b) { return (a != 0 && b > kNoSize / a) ? kNoSize : a * b; }
uint64_t Add(uint64_t a, uint64_t b) { return b > kNoSize - a ? kNoSize : a + b; }
uint64_t Pad4(uint64_t n) { return Add(n, (4 - n % 4) % 4); }

struct TDim {
  uint64_t Length = 0;  // 0: the record dimension
};

class THeaderReader {
 public:
  THeaderReader(std::span<const uint8_t> head, uint64_t fileSize) : FHead(head), FFileSize(fileSize) {}

  TCdfLayout Read() {
    TCdfLayout layout;
    layout.Version = Magic();
    uint32_t records = U32();
    if (records == kStreamingRecords) Fail("the record count is not given (a streamed file)");
    layout.RecordCount = records;
    ReadDims();
    SkipAttributes();
    ReadVariables(layout);
    layout.HeaderSize = FPos;
    PlaceRecords(layout);
    for (const TCdfVariable& v : layout.Variables) {
      if (v.Begin < layout.HeaderSize) Fail("the data of \"" + v.Name + "\" overlap the header");
      if (v.End > FFileSize) Fail("the file is cut short (\"" + v.Name + "\" reaches past its end)");
    }
    return layout;
  }

 private:
  struct TVarInfo {
    bool Record = false;
    uint64_t Size = 0;  // of one record, or of all data
  };

  [[noreturn]] void Fail(const std::string& what) const { throw EForeignFormat(what); }

  void Need(uint64_t n) const {
    if (n <= FHead.size() - FPos) return;
    if (FHead.size() < FFileSize) Fail("the header is larger than " + std::to_string(FHead.size()) + " bytes");
    Fail("the file ends inside its header");
  }

  uint32_t U32() {
    Need(4);
    const uint8_t* p = FHead.data() + FPos;
    FPos += 4;
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
  }

  uint64_t Offset(int version) {
    if (version == 1) return U32();
    uint64_t hi = U32();
    return hi << 32 | U32();
  }

  void Skip(uint64_t n) {
    Need(n);
    FPos += size_t(n);
  }

  int Magic() {
    if (FHead.size() >= 4 && FHead[0] == 0x89 && FHead[1] == 'H' && FHead[2] == 'D' && FHead[3] == 'F')
      Fail("netCDF-4 (HDF5) files are not supported; AIA files are netCDF classic");
    if (FHead.size() < 4 || FHead[0] != 'C' || FHead[1] != 'D' || FHead[2] != 'F') Fail("not a netCDF file");
    int version = FHead[3];
    if (version == 5) Fail("netCDF CDF-5 files are not supported");
    if (version != 1 && version != 2) Fail("not a netCDF file (version " + std::to_string(version) + ")");
    FPos = 4;
    return version;
  }

  std::string Name() {
    uint32_t n = U32();
    if (n == 0 || n > kMaxName) Fail("a name of " + std::to_string(n) + " bytes in the header");
    Need(Pad4(n));
    std::string name(reinterpret_cast<const char*>(FHead.data() + FPos), n);
    FPos += size_t(Pad4(n));
    return name;
  }

  // Tag and count of a list; the count is bounded by the bytes left, as every element takes
  // at least 4 of them.
  uint32_t ListCount(uint32_t tag, const char* what) {
    uint32_t t = U32();
    uint32_t n = U32();
    if (t == ctAbsent && n == 0) return 0;
    if (t != tag) Fail(std::string("the ") + what + " list of the header is damaged");
    if (n > (FHead.size() - FPos) / 4) Need(uint64_t(n) * 4);
    return n;
  }

  void ReadDims() {
    uint32_t n = ListCount(ctDimension, "dimension");
    bool record = false;
    for (uint32_t i = 0; i < n; ++i) {
      Name();
      TDim d{U32()};
      if (d.Length == 0) {
        if (record) Fail("two record dimensions");
        record = true;
      }
      FDims.push_back(d);
    }
  }

  void SkipAttributes() {
    uint32_t n = ListCount(ctAttribute, "attribute");
    for (uint32_t i = 0; i < n; ++i) {
      Name();
      uint64_t size = TypeSize(U32());
      if (size == 0) Fail("an attribute of unknown type");
      Skip(Pad4(Mul(U32(), size)));
    }
  }

  void ReadVariables(TCdfLayout& layout) {
    uint32_t n = ListCount(ctVariable, "variable");
    for (uint32_t i = 0; i < n; ++i) {
      TCdfVariable v;
      v.Name = Name();
      uint32_t ndims = U32();
      if (ndims > kMaxVarDims) Fail("\"" + v.Name + "\" has " + std::to_string(ndims) + " dimensions");
      TVarInfo info;
      uint64_t count = 1;
      for (uint32_t k = 0; k < ndims; ++k) {
        uint32_t id = U32();
        if (id >= FDims.size()) Fail("\"" + v.Name + "\" uses an unknown dimension");
        if (FDims[id].Length == 0) {
          if (k != 0) Fail("\"" + v.Name + "\" has the record dimension out of place");
          info.Record = true;
        } else {
          count = Mul(count, FDims[id].Length);
        }
      }
      SkipAttributes();
      uint64_t size = TypeSize(U32());
      if (size == 0) Fail("\"" + v.Name + "\" has an unknown type");
      info.Size = Mul(count, size);
      U32();  // vsize: the library's own rounding of the size; computed here instead
      v.Begin = Offset(layout.Version);
      layout.Variables.push_back(std::move(v));
      FInfo.push_back(info);
    }
  }

  // The end of each variable's data: records follow each other, each holding one slice of
  // every record variable (padded to 4 bytes unless there is only one).
  void PlaceRecords(TCdfLayout& layout) {
    size_t recordVars = 0;
    for (const TVarInfo& i : FInfo) recordVars += i.Record;
    uint64_t recordSize = 0;
    for (const TVarInfo& i : FInfo)
      if (i.Record) recordSize = Add(recordSize, recordVars == 1 ? i.Size : Pad4(i.Size));
    for (size_t k = 0; k < layout.Variables.size(); ++k) {
      TCdfVariable& v = layout.Variables[k];
      const TVarInfo& i = FInfo[k];
      if (!i.Record)
        v.End = Add(v.Begin, i.Size);
      else if (layout.RecordCount == 0)
        v.End = v.Begin;
      else
        v.End = Add(Add(v.Begin, Mul(layout.RecordCount - 1, recordSize)), i.Size);
    }
  }

  std::span<const uint8_t> FHead;
  uint64_t FFileSize;
  size_t FPos = 0;
  std::vector<TDim> FDims;
  std::vector<TVarInfo> FInfo;
};

}  // namespace

TCdfLayout ReadCdfLayout(std::span<const uint8_t> head, uint64_t fileSize) {
  return THeaderReader(head, fileSize).Read();
}

}  // namespace elx
