// The binary form of record trees: every record as its header, its fields and its trailing
// part (data stream or child records), depth first.
#include <cstring>

#include "core/FieldCodec.h"
#include "core/RecordIO.h"
#include "core/Services.h"

namespace elx {

// Integer fields whose names end in "_Ptr" count as references; ForgetReferences zeroes them after
// each load, so values stored by the writing session never come back as live references.
static bool IsRefField(const TVXObjFldDesc& f) {
  return f.Kind() == TVXFieldKind::Integer && (f.Name().ends_with("_Ptr"));
}

// ------------------------------------------------------------ binary writing

void TVXObjIO::WriteBinary(TVXObj& r, TVXStream& out, int options) {
  // With a file version below 1 the root record writes no header or fields of its own: each child
  // (only the selected ones under soSelectedOnly) goes out as a top-level record.
  if (r.RecID() == VXFID && Services().Settings.FileVersion < 1) {
    for (auto& c : r.FChildren)
      if (!(options & soSelectedOnly) || c->HasFlags(rfSelected)) {
        c->ComputeDataLen();
        WriteRecord(*c, out);
      }
    // A memory stream is cut at the write position, so bytes left from longer earlier content do
    // not trail the new records.
    if (auto* ms = dynamic_cast<TVXMemoryStream*>(&out)) ms->SetSize(ms->Position());
    return;
  }
  if (r.HasFlags(rfTransient)) return;
  // DataLen is set to the summed record and data lengths of the selected, non-transient children,
  // so the header announces exactly the bytes WriteRecord then emits; only direct children are
  // filtered, and their own children are written in full.
  if (options & soSelectedOnly) {
    // Only the selected children of this record's own list.
    int64_t n = 0;
    for (auto& c : r.FChildren)
      if (c->HasFlags(rfSelected) && !c->HasFlags(rfTransient)) {
        c->ComputeRecLen(false);
        n += c->GetRecLen() + c->ComputeDataLen();
      }
    r.PutU32(hoDataLen, uint32_t(n));
    WriteRecord(r, out, true);
    return;
  }
  r.ComputeDataLen();
  WriteRecord(r, out);
}

void TVXObjIO::WriteRecord(TVXObj& r, TVXStream& out, bool selectedOnly) {
  if (r.HasFlags(rfTransient)) return;
  if (r.FBuf.size() < size_t(r.GetRecSize())) r.SetRecSize(r.GetRecSize());
  r.ComputeRecLen(false);
  out.Write(r.FBuf.data(), HeaderSize);
  r.WriteFields(fiFirstOwn, out);
  if (r.Kind() == rkData) {
    if (r.FData && r.FData->Size()) r.FData->CopyAllTo(out);
  } else if (r.Kind() == rkContainer) {
    for (auto& c : r.FChildren)
      if (!selectedOnly || c->HasFlags(rfSelected)) WriteRecord(*c, out);
  }
}

// ------------------------------------------------------------ binary reading

void TVXObjIO::Damaged(const TVXObj& r, const std::string& what) {
  throw EVXObj(r.RecID(), TVXObjError::ChildUnreadable, "LoadRecFromStream: " + what);
}

// Reads the 8-byte head (4-byte tag, 4-byte size). It returns false at the end, on a short head
// (after seeking to the end so callers stop) or on a zero tag. A VXFID tag loads into the reader
// itself, which must then be a root; any other tag adds a new child. The update lock is released
// even when loading throws.
bool TVXObjIO::LoadObj(TVXObj& reader, TVXByteReader& in, int depth) {
  if (in.AtEnd()) return false;
  uint8_t head[8];
  if (!in.Read(head, 8)) {
    in.Seek(in.Size());
    return false;
  }
  TRecID tag;
  int32_t recSize;
  std::memcpy(&tag, head, 4);
  std::memcpy(&recSize, head + 4, 4);
  if (tag == 0) return false;
  if (depth > kMaxDepth) Damaged(reader, "records nested too deeply");
  TVXObj* target;
  if (tag == VXFID) {
    if (reader.RecID() != VXFID) throw EVXObj(reader.RecID(), TVXObjError::RootInsideRecord, "");
    target = &reader;
  } else {
    target = reader.Add(tag);
  }
  target->PutU32(hoRecSize, uint32_t(recSize));
  target->UpdateLock();
  try {
    LoadRec(*target, in, depth);
  } catch (...) {
    target->UpdateUnlock();
    throw;
  }
  target->UpdateUnlock();
  if (target->RecSize() != target->GetRecSize()) target->SetRecSize(target->GetRecSize());
  return true;
}

void TVXObjIO::LoadRec(TVXObj& t, TVXByteReader& in, int depth) {
  // The 32 header bytes after the 8 already read complete the 40-byte header that the
  // InvalidRecSize message counts in.
  if (!in.Read(t.FBuf.data() + 8, 32)) Damaged(t, "header cut short");
  AfterHeader(t);
  int64_t recLen = int32_t(t.GetU32(hoRecLen));
  if (recLen < HeaderSize)
    throw EVXObj(t.RecID(), TVXObjError::InvalidRecSize, "InvalidRecSize " + std::to_string(recLen) + " x 40");
  // The budget covers the fields only. For example, RecLen 100 leaves 60 bytes. Fields are read in
  // descriptor order until it is used up; fields beyond it keep their previous values.
  int64_t budget = recLen - HeaderSize;
  if (budget > int64_t(in.Remaining())) Damaged(t, "RecLen " + std::to_string(recLen) + " beyond the end of the data");
  size_t fieldStart = in.Position();
  int64_t left = budget;
  for (int i = fiFirstOwn; i < t.FDesc.StoredFieldCount() && left > 0; ++i) {
    const TVXObjFldDesc& f = t.FDesc.Field(i);
    size_t before = in.Position();
    if (f.TextSlot() >= 0) {
      // Text fields are a 4-byte length and that many bytes; a length of zero or less leaves the
      // text empty.
      int32_t len;
      if (!in.Read(&len, 4)) Damaged(t, "field " + f.Name() + " cut short");
      std::string& s = t.FTexts[size_t(f.TextSlot())];
      s.clear();
      if (len > 0) {
        const uint8_t* p = in.Take(size_t(len));
        if (!p) Damaged(t, "text length " + std::to_string(len) + " of " + f.Name() + " beyond the end of the data");
        s.assign(reinterpret_cast<const char*>(p), size_t(len));
      }
    } else if (f.Type() == TVXFieldType::Method) {
      // Method fields occupy 8 bytes on disk and are skipped.
      if (!in.Take(8)) Damaged(t, "field " + f.Name() + " cut short");
    } else if (f.Type() == TVXFieldType::ShortString) {
      const uint8_t* p = in.Take(size_t(f.Width()));
      if (!p) Damaged(t, "field " + f.Name() + " cut short");
      codec::PutShortStr(t.FBuf.data() + f.Offset(), f.MaxLen(), codec::GetShortStr(p, f.MaxLen()));
    } else {
      if (!in.Read(t.FBuf.data() + f.Offset(), size_t(f.Width()))) Damaged(t, "field " + f.Name() + " cut short");
    }
    left -= int64_t(in.Position() - before);
  }
  int64_t read = int64_t(in.Position() - fieldStart);
  // Skip fields of a newer type version, or step back when a field crossed the block end.
  in.Seek(fieldStart + size_t(budget));
  // RecLen then counts only the bytes actually consumed. For example, RecLen 100 with 40 bytes of
  // known fields becomes 80.
  t.PutU32(hoRecLen, uint32_t(read + HeaderSize));
  ForgetReferences(t);

  int32_t dataLen = int32_t(t.GetU32(hoDataLen));
  switch (t.Kind()) {
    case rkData: {
      if (dataLen < 0 || int64_t(dataLen) > int64_t(in.Remaining()))
        Damaged(t, "DataLen " + std::to_string(dataLen) + " beyond the end of the data");
      auto ms = std::make_unique<TVXMemoryStream>();
      if (dataLen > 0) ms->Assign(in.Take(size_t(dataLen)), size_t(dataLen));
      t.FData = std::move(ms);
      break;
    }
    case rkContainer: {
      if (dataLen < 0 || int64_t(dataLen) > int64_t(in.Remaining()))
        Damaged(t, "DataLen " + std::to_string(dataLen) + " beyond the end of the data");
      // Children are parsed from a reader bounded to DataLen bytes, so none can read past its
      // parent. A child that stops early is an error here, unlike at top level.
      const uint8_t* p = in.Take(size_t(dataLen));
      TVXByteReader sub(std::span<const uint8_t>(p, size_t(dataLen)));
      while (!sub.AtEnd())
        if (!LoadObj(t, sub, depth + 1)) throw EVXObj(t.RecID(), TVXObjError::ChildUnreadable, "LoadRecFromStream");
      break;
    }
    default:
      break;
  }
}

// Loading ends quietly at the end of the data, at a short head or at a zero tag.
void TVXObjIO::LoadAllBinary(TVXObj& reader, std::span<const uint8_t> bytes) {
  TVXByteReader in(bytes);
  while (LoadObj(reader, in, 0)) {
  }
}

void TVXObjIO::AfterHeader(TVXObj& t) {
  // Loaded records lose rfExternalData; the root also gains rfTrailing and loses rfDataStream.
  uint32_t f = t.GetU32(hoFlags) & ~uint32_t(rfExternalData);
  if (t.RecID() == VXFID) f = (f | rfTrailing) & ~uint32_t(rfDataStream);
  t.PutU32(hoFlags, f);
}

void TVXObjIO::ForgetReferences(TVXObj& t) {
  for (int i = fiFirstOwn; i < t.FDesc.StoredFieldCount(); ++i)
    if (IsRefField(t.FDesc.Field(i))) codec::PutOrd(t.FBuf.data() + t.FDesc.Field(i).Offset(), t.FDesc.Field(i).Type(), 0);
}

// ---------------------------------------------------------------- TVXObj members

bool TVXObj::LoadObjFromStream(TVXByteReader& in) { return TVXObjIO::LoadObj(*this, in, 0); }

}  // namespace elx
