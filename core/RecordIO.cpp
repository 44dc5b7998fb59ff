// Binary and text forms of record trees, the XML listing and the safe save.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <sys/stat.h>

#include "core/FieldCodec.h"
#include "core/NumText.h"
#include "core/Services.h"
#include "core/VXFObj.h"
#include "core/VXObjFields.h"
#include "core/VXObj.h"

namespace elx {

// Records with this tag are file roots. On loading, such a tag fills the reader itself instead of
// adding a child.
static const TRecID VXFID = StrToRecID("VXF");
// Nesting deeper than this only occurs in damaged files; it would exhaust the stack.
static constexpr int kMaxDepth = 256;

static std::string UpperExt(const std::string& name) {
  // Only the part after the last '/' or '\\' is searched, so "d.v/a" gives "" and "d/a.asc" gives
  // ".ASC".
  std::string base = name.substr(name.find_last_of("/\\") == std::string::npos ? 0 : name.find_last_of("/\\") + 1);
  size_t dot = base.rfind('.');
  return dot == std::string::npos ? std::string() : UpperCase(base.substr(dot));
}

static bool IsRefField(const TVXObjFldDesc& f) {
  // These integer fields ending in "_Ptr" hold record references; ForgetReferences zeroes them
  // after every load.
  return f.Kind() == TVXFieldKind::Integer && (f.Name().ends_with("_Ptr"));
}

class TVXObjIO {
 public:
  // ------------------------------------------------------------ binary writing
  static void WriteBinary(TVXObj& r, TVXStream& out, int options) {
    // A file root with FileVersion below 1 writes no header of its own. Only its children go out,
    // the selected ones when soSelectedOnly is set, each with DataLen computed first.
    if (r.RecID() == VXFID && Services().Settings.FileVersion < 1) {
      for (auto& c : r.FChildren)
        if (!(options & soSelectedOnly) || c->HasFlags(rfSelected)) {
          c->ComputeDataLen();
          WriteRecord(*c, out);
        }
      // Cuts a memory stream at the write position, so bytes left from earlier, longer content do
      // not follow the records.
      if (auto* ms = dynamic_cast<TVXMemoryStream*>(&out)) ms->SetSize(ms->Position());
      return;
    }
    if (r.HasFlags(rfTransient)) return;
    // DataLen becomes the sum of RecLen plus DataLen of the selected, non-transient direct
    // children. Deeper levels are written in full, because WriteRecord passes no filter down.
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

  // Header and DataLen values are up to date when this runs.
  static void WriteRecord(TVXObj& r, TVXStream& out, bool selectedOnly = false) {
    if (r.HasFlags(rfTransient)) return;
    // Grows the buffer to the record size first, so the raw header write below stays inside it.
    if (r.FBuf.size() < size_t(r.GetRecSize())) r.SetRecSize(r.GetRecSize());
    r.ComputeRecLen(false);
    // The header goes out raw from the buffer. Fields then start at fiFirstOwn, since earlier ones
    // live in those header bytes.
    out.Write(r.FBuf.data(), HeaderSize);
    r.WriteFields(fiFirstOwn, out);
    // A data record writes its payload. A container writes its children recursively, filtered by
    // selection only at this level.
    if (r.Kind() == rkData) {
      if (r.FData && r.FData->Size()) r.FData->CopyAllTo(out);
    } else if (r.Kind() == rkContainer) {
      for (auto& c : r.FChildren)
        if (!selectedOnly || c->HasFlags(rfSelected)) WriteRecord(*c, out);
    }
  }

  // ------------------------------------------------------------ binary reading
  [[noreturn]] static void Damaged(const TVXObj& r, const std::string& what) {
    throw EVXObj(r.RecID(), 4009, "LoadRecFromStream: " + what);
  }

  // Returns false at end of input, on an 8-byte head cut short, or on a zero tag. Callers loop
  // until it does.
  static bool LoadObj(TVXObj& reader, TVXByteReader& in, int depth) {
    if (in.AtEnd()) return false;
    uint8_t head[8];
    if (!in.Read(head, 8)) {
      // Skips to the end so the caller's loop stops instead of retrying on the remaining bytes.
      in.Seek(in.Size());
      return false;
    }
    TRecID tag;
    int32_t recSize;
    // memcpy copies the tag (first four bytes) and the record size (next four) without unaligned
    // reads.
    std::memcpy(&tag, head, 4);
    std::memcpy(&recSize, head + 4, 4);
    if (tag == 0) return false;
    // Checked before any record is created, so a damaged file cannot recurse without bound.
    if (depth > kMaxDepth) Damaged(reader, "records nested too deeply");
    TVXObj* target;
    // A file-root tag is accepted only while loading into a file root; otherwise error 4042.
    if (tag == VXFID) {
      if (reader.RecID() != VXFID) throw EVXObj(reader.RecID(), 4042, "");
      target = &reader;
    } else {
      target = reader.Add(tag);
    }
    target->PutU32(hoRecSize, uint32_t(recSize));
    // Every lock is paired with an unlock, on the error path too, before the exception travels on.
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

  static void LoadRec(TVXObj& t, TVXByteReader& in, int depth) {
    // Reads the 32 header bytes that follow the tag and size already in the buffer.
    if (!in.Read(t.FBuf.data() + 8, 32)) Damaged(t, "header cut short");
    AfterHeader(t);
    // Read as signed, so a huge value such as 0xFFFFFFF0 becomes -16 and fails with 4004 instead
    // of passing as a large size.
    int64_t recLen = int32_t(t.GetU32(hoRecLen));
    if (recLen < HeaderSize) throw EVXObj(t.RecID(), 4004, "InvalidRecSize " + std::to_string(recLen) + " x 40");
    int64_t budget = recLen - HeaderSize;
    if (budget > int64_t(in.Remaining())) Damaged(t, "RecLen " + std::to_string(recLen) + " beyond the end of the data");
    size_t fieldStart = in.Position();
    int64_t left = budget;
    // Fields are read in descriptor order while budget remains. An older, shorter record stops
    // early and leaves later fields at their current values.
    for (int i = fiFirstOwn; i < t.FDesc.StoredFieldCount() && left > 0; ++i) {
      const TVXObjFldDesc& f = t.FDesc.Field(i);
      size_t before = in.Position();
      // A text field is a 4-byte length followed by that many bytes. A length of zero or less
      // gives an empty string.
      if (f.TextSlot() >= 0) {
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
        // Method fields take eight bytes in the stream, which are skipped unread.
        if (!in.Take(8)) Damaged(t, "field " + f.Name() + " cut short");
      } else if (f.Type() == TVXFieldType::ShortString) {
        const uint8_t* p = in.Take(size_t(f.Width()));
        if (!p) Damaged(t, "field " + f.Name() + " cut short");
        // Passed through the codec with the field's MaxLen rather than copied raw.
        codec::PutShortStr(t.FBuf.data() + f.Offset(), f.MaxLen(), codec::GetShortStr(p, f.MaxLen()));
      } else {
        if (!in.Read(t.FBuf.data() + f.Offset(), size_t(f.Width()))) Damaged(t, "field " + f.Name() + " cut short");
      }
      left -= int64_t(in.Position() - before);
    }
    int64_t read = int64_t(in.Position() - fieldStart);
    // Skip fields of a newer type version, or step back when a field crossed the block end.
    in.Seek(fieldStart + size_t(budget));
    // RecLen records what was actually read. Example: RecLen 140 gives a budget of 100; fields
    // using 60 bytes leave the stream 100 bytes on and RecLen stored as 100.
    t.PutU32(hoRecLen, uint32_t(read + HeaderSize));
    ForgetReferences(t);

    int32_t dataLen = int32_t(t.GetU32(hoDataLen));
    switch (t.Kind()) {
      case rkData: {
        // DataLen is signed. A negative value, or one past the remaining bytes, is reported as
        // damage.
        if (dataLen < 0 || int64_t(dataLen) > int64_t(in.Remaining()))
          Damaged(t, "DataLen " + std::to_string(dataLen) + " beyond the end of the data");
        auto ms = std::make_unique<TVXMemoryStream>();
        // The payload is copied into a fresh memory stream, which replaces any previous one.
        if (dataLen > 0) ms->Assign(in.Take(size_t(dataLen)), size_t(dataLen));
        t.FData = std::move(ms);
        break;
      }
      case rkContainer: {
        if (dataLen < 0 || int64_t(dataLen) > int64_t(in.Remaining()))
          Damaged(t, "DataLen " + std::to_string(dataLen) + " beyond the end of the data");
        // Children are parsed from a sub-reader limited to DataLen bytes, so no child reads past
        // its parent's block. A zero tag or a cut head inside the block fails with 4009.
        const uint8_t* p = in.Take(size_t(dataLen));
        TVXByteReader sub(std::span<const uint8_t>(p, size_t(dataLen)));
        while (!sub.AtEnd())
          if (!LoadObj(t, sub, depth + 1)) throw EVXObj(t.RecID(), 4009, "LoadRecFromStream");
        break;
      }
      // Other kinds have nothing after their fields, and their DataLen is neither checked nor
      // skipped.
      default:
        break;
    }
  }

  // Flags read from outside: an external data file named inside the file is never opened.
  static void AfterHeader(TVXObj& t) {
    // The same masking runs after a binary header and whenever Flags is set from text. File roots
    // also get rfTrailing and lose rfDataStream.
    uint32_t f = t.GetU32(hoFlags) & ~uint32_t(rfExternalData);
    if (t.RecID() == VXFID) f = (f | rfTrailing) & ~uint32_t(rfDataStream);
    t.PutU32(hoFlags, f);
  }

  // Record references held as numbers are only valid in the process that made them.
  static void ForgetReferences(TVXObj& t) {
    for (int i = fiFirstOwn; i < t.FDesc.StoredFieldCount(); ++i)
      if (IsRefField(t.FDesc.Field(i))) codec::PutOrd(t.FBuf.data() + t.FDesc.Field(i).Offset(), t.FDesc.Field(i).Type(), 0);
  }

  // ------------------------------------------------------------ text writing
  static void Line(TVXStream& out, const std::string& s) {
    // Every line ends in CRLF.
    out.Write(s.data(), s.size());
    out.Write("\r\n", 2);
  }

  static void WriteText(TVXObj& r, TVXStream& out, int options, const std::string& indent) {
    // Same version rule as binary. Children are written with options 0, so selection filters only
    // the root's direct children.
    if (r.RecID() == VXFID && Services().Settings.FileVersion < 1) {
      for (auto& c : r.FChildren)
        if (!(options & soSelectedOnly) || c->HasFlags(rfSelected)) WriteText(*c, out, 0, indent);
      return;
    }
    if (r.HasFlags(rfTransient)) return;
    // The form is "TAG begin", fields two blanks deeper as name=value, an optional Data block,
    // child records at that same depth, then "end".
    Line(out, indent + r.TagText() + " begin");
    std::string fi = indent + "  ";
    // Starts at field 0, header fields included, unlike binary writing. Method fields are written
    // with an empty value.
    for (int i = 0; i < r.FDesc.StoredFieldCount(); ++i) {
      const TVXObjFldDesc& f = r.FDesc.Field(i);
      std::string value = f.Type() == TVXFieldType::Method ? std::string() : r.GetFieldText(f);
      // Every line of a value with line breaks is written, empty ones included, each
      // further line behind a continuation indentation as wide as "name=".
      size_t start = 0;
      bool first = true;
      // Example: Memo with value "a\r\nb" at two-blank indent writes "  Memo=a" and then "
      // b".
      std::string cont = fi + std::string(f.Name().size() + 1, ' ');
      for (;;) {
        size_t nl = value.find('\n', start);
        std::string part = value.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        // A '\r' is dropped only before '\n', so CRLF and LF both split into one line each.
        // Reading joins them again with "\r\n".
        if (nl != std::string::npos && !part.empty() && part.back() == '\r') part.pop_back();
        Line(out, (first ? fi + f.Name() + "=" : cont) + part);
        first = false;
        if (nl == std::string::npos) break;
        start = nl + 1;
      }
    }
    if (r.Kind() == rkData && r.FData && r.FData->Size()) {
      static const char kHex[] = "0123456789ABCDEF";
      Line(out, fi + "Data begin");
      r.FData->Seek(0);
      // 36 bytes per line give 72 uppercase hex digits, read from position 0.
      uint8_t chunk[36];
      size_t n;
      while ((n = r.FData->Read(chunk, sizeof chunk)) > 0) {
        std::string l = fi + "  ";
        for (size_t k = 0; k < n; ++k) {
          l += kHex[chunk[k] >> 4];
          l += kHex[chunk[k] & 15];
        }
        Line(out, l);
      }
      Line(out, fi + "end");
    } else if (r.Kind() == rkContainer) {
      for (auto& c : r.FChildren)
        if (!(options & soSelectedOnly) || c->HasFlags(rfSelected)) WriteText(*c, out, 0, fi);
    }
    Line(out, indent + "end");
  }

  // ------------------------------------------------------------ text reading
  struct TTextReader {
    std::span<const uint8_t> Bytes;
    size_t Pos = 0;
    int LineNo = 0;
    bool HasPending = false;
    std::string Pending;

    // Returns the next line without its terminator, and a '\r' before '\n' is stripped. A last
    // line without a newline is still returned. LineNo counts lines for error messages.
    bool Next(std::string& line) {
      if (Pos >= Bytes.size()) return false;
      size_t end = Pos;
      while (end < Bytes.size() && Bytes[end] != '\n') ++end;
      size_t stop = end;
      if (stop > Pos && Bytes[stop - 1] == '\r') --stop;
      line.assign(reinterpret_cast<const char*>(Bytes.data() + Pos), stop - Pos);
      Pos = end < Bytes.size() ? end + 1 : end;
      ++LineNo;
      return true;
    }
  };

  static size_t LeadingBlanks(const std::string& s) {
    size_t n = 0;
    while (n < s.size() && s[n] == ' ') ++n;
    return n;
  }

  // "TAG begin": a tag of up to four characters, nothing else.
  static bool IsBeginLine(std::string_view t, std::string& tag) {
    // "VXAD begin" gives tag VXAD. "Data begin" also matches, with tag "Data".
    if (!t.ends_with(" begin")) return false;
    std::string_view head = Trim(t.substr(0, t.size() - 6));
    if (head.empty() || head.size() > 4 || head.find_first_of(" =\t") != std::string_view::npos) return false;
    tag.assign(head);
    return true;
  }

  // Returns false only when no lines remain. Any other line that is not a begin line, blank ones
  // included, fails with 4017.
  static bool LoadObjText(TVXObj& reader, TTextReader& tr, int depth, const std::string& indent) {
    std::string line;
    // The begin line a parent pushed back is consumed before reading on.
    if (tr.HasPending) {
      line = std::move(tr.Pending);
      tr.HasPending = false;
    } else if (!tr.Next(line)) {
      return false;
    }
    std::string tag;
    if (!IsBeginLine(Trim(line), tag))
      throw EVXObj(reader.RecID(), 4017, "Invalid ASC format - \" begin\" missing. Line " + std::to_string(tr.LineNo));
    if (depth > kMaxDepth) Damaged(reader, "records nested too deeply");
    TRecID id = StrToRecID(tag);
    TVXObj* target;
    if (id == VXFID) {
      if (reader.RecID() != VXFID) throw EVXObj(reader.RecID(), 4042, "");
      target = &reader;
    } else {
      target = reader.Add(id);
    }
    target->UpdateLock();
    try {
      LoadRecText(*target, tr, depth, indent + "  ");
    } catch (...) {
      target->UpdateUnlock();
      throw;
    }
    target->UpdateUnlock();
    return true;
  }

  static void LoadRecText(TVXObj& t, TTextReader& tr, int depth, const std::string& fieldIndent) {
    static const auto hexValue = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      return -1;
    };
    // fi is the field indentation. Lines with at most fi leading blanks are structural (field,
    // Data, begin, end), and deeper lines can only be continuations.
    const size_t fi = fieldIndent.size();
    bool inData = false;
    std::string prefix, lastName, line, tag;
    std::map<std::string, int> seen;  // field lines read so far, by name
    // Continuation lines are gathered and the value set once, when the next line that is not a
    // continuation comes: a value of many lines reads in linear time.
    const TVXObjFldDesc* gatheredField = nullptr;
    std::string gathered;
    auto flush = [&] {
      if (gatheredField) SetFromText(t, *gatheredField, gathered);
      gatheredField = nullptr;
    };
    for (;;) {
      // An entirely empty line ends the record with an error. Written continuation lines never
      // are, since they carry their indentation.
      if (!tr.Next(line) || line.empty())
        throw EVXObj(t.RecID(), 4017, "Invalid Asc format: \"end\" missing. Line " + std::to_string(tr.LineNo));
      std::string_view trimmed = Trim(line);
      size_t lead = LeadingBlanks(line);
      if (inData) {
        if (trimmed == "end") {
          inData = false;
          continue;
        }
        // Hex pairs in either case are appended to the data stream. An odd length or a non-hex
        // digit fails with 4017.
        if (trimmed.size() % 2) throw EVXObj(t.RecID(), 4017, "Invalid hexadecimal data. Line " + std::to_string(tr.LineNo));
        std::vector<uint8_t> bytes(trimmed.size() / 2);
        for (size_t k = 0; k < bytes.size(); ++k) {
          int hi = hexValue(trimmed[2 * k]), lo = hexValue(trimmed[2 * k + 1]);
          if (hi < 0 || lo < 0) throw EVXObj(t.RecID(), 4017, "Invalid hexadecimal data. Line " + std::to_string(tr.LineNo));
          bytes[k] = uint8_t(hi * 16 + lo);
        }
        t.DataStream().Write(bytes.data(), bytes.size());
        continue;
      }
      if (lead <= fi) {
        // Tested before IsBeginLine, which would also take "Data" as a tag. The stream is emptied,
        // so the data read replaces the old data.
        if (trimmed == "Data begin") {
          flush();
          TVXStream& ds = t.DataStream();
          ds.SetSize(0);
          ds.Seek(0);
          inData = true;
          continue;
        }
        if (trimmed == "end") {
          flush();
          break;
        }
        if (IsBeginLine(trimmed, tag)) {
          flush();
          // The begin line is pushed back so that the child's LoadObjText reads it. The child's
          // fields then sit two blanks deeper.
          tr.Pending = line;
          tr.HasPending = true;
          LoadObjText(t, tr, depth + 1, fieldIndent);
          continue;
        }
        size_t eq = line.find('=');
        if (eq != std::string::npos) {
          flush();
          // The continuation prefix is as wide as the text up to and including '=', matching what
          // the writer indents.
          prefix.assign(eq + 1, ' ');
          std::string name(Trim(std::string_view(line).substr(0, eq)));
          std::string value = line.substr(eq + 1);
          // seen counts lines per name, so a repeated name reaches its next stored field. An
          // unknown or unstored name fails with 4027.
          const TVXObjFldDesc* f = NthStoredField(t.FDesc, name, seen[name]++);
          if (!f || !f->IsStored()) throw EVXObj(t.RecID(), 4027, name + "=" + value);
          SetFromText(t, *f, value);
          lastName = name;
          continue;
        }
      }
      // A line starting with the prefix, or holding only blanks, continues the last field. The
      // same occurrence is chosen via seen minus one.
      if ((!prefix.empty() && line.starts_with(prefix)) || trimmed.empty()) {
        const TVXObjFldDesc* f = NthStoredField(t.FDesc, lastName, seen[lastName] - 1);
        if (!f || !f->IsStored()) throw EVXObj(t.RecID(), 4019, lastName);
        if (gatheredField != f) {
          flush();
          // Gathering starts from the text the first line already set, and each further line adds
          // "\r\n" plus what follows the prefix.
          gathered = t.GetFieldText(*f);
          gatheredField = f;
        }
        gathered += "\r\n";
        if (line.size() > prefix.size()) gathered.append(line, prefix.size());
        continue;
      }
      throw EVXObj(t.RecID(), 4017, "Invalid Asc format: \"=\" missing. Line " + std::to_string(tr.LineNo));
    }
    // Text loads forget references too, so pointer values never come in from a file.
    ForgetReferences(t);
  }

  // A type may repeat the name of a base field (VXOR and VXOF have a Flags field of their own),
  // and both are written: the n-th line of a name in a record sets the n-th stored field of that
  // name; further lines set the last one.
  static const TVXObjFldDesc* NthStoredField(const TVXObjDesc& d, const std::string& name, int n) {
    const TVXObjFldDesc* found = nullptr;
    for (int i = 0; i < d.StoredFieldCount(); ++i)
      if (d.Field(i).NameMatches(name)) {
        found = &d.Field(i);
        if (n-- <= 0) break;
      }
    return found;
  }

  static void SetFromText(TVXObj& t, const TVXObjFldDesc& f, const std::string& value) {
    if (f.Kind() == TVXFieldKind::Float) {
      // Blank float text reads as "0"; other kinds get the value verbatim, untrimmed.
      t.SetFieldText(f, Trim(value).empty() ? std::string("0") : value);
    } else {
      t.SetFieldText(f, value);
    }
    // Setting Flags reapplies the same masking as a binary load.
    if (f.Index() == fiFlags) AfterHeader(t);
  }

  // ------------------------------------------------------------ XML listing
  static void WriteXml(TVXObj& r, TVXStream& out, const std::string& indent) {
    // Lists every field of every child, transient ones included, with two more blanks per level.
    std::string l = indent + "<" + r.TagText();
    auto& fields = r.Fields();
    if (fields.Count() > 0) {
      l += " ";
      for (int i = 0; i < fields.Count(); ++i) {
        if (i) l += " ";
        TVXObjField& f = fields.Field(i);
        // The listing is for reading: secrets are masked like in every other display.
        l += f.Name() + "=\"" + (f.Descriptor().HasOption(foPassword) ? f.GetText() : f.GetAsString()) + "\"";
      }
    }
    Line(out, l + ">");
    for (auto& c : r.FChildren) WriteXml(*c, out, indent + "  ");
    Line(out, indent + "</" + r.TagText() + ">");
  }

};

// ---------------------------------------------------------------- TVXObj members

void TVXObj::SaveToStream(TVXStream& out, int options) {
  // soText selects the text form, otherwise binary; the options go on unchanged.
  if (options & soText)
    TVXObjIO::WriteText(*this, out, options, "");
  else
    TVXObjIO::WriteBinary(*this, out, options);
}

bool TVXObj::LoadObjFromStream(TVXByteReader& in) { return TVXObjIO::LoadObj(*this, in, 0); }

// Clears first, then loads records until the reader reports none left. Modified is cleared only
// after a load without exceptions.
void TVXObj::LoadFromBytes(std::span<const uint8_t> bytes, bool text) {
  UpdateLock();
  try {
    Clear();
    if (text) {
      TVXObjIO::TTextReader tr;
      tr.Bytes = bytes;
      while (TVXObjIO::LoadObjText(*this, tr, 0, "")) {
      }
    } else {
      TVXByteReader in(bytes);
      while (TVXObjIO::LoadObj(*this, in, 0)) {
      }
    }
  } catch (...) {
    UpdateUnlock();
    throw;
  }
  UpdateUnlock();
  SetModified(false);
}

void TVXObj::LoadFromFile(const std::string& name) {
  std::string fn = name.empty() ? FileName() : name;
  // An empty name falls back to FileName(); if both are empty, error 4001.
  if (fn.empty()) throw EVXObj(RecID(), 4001, "LoadFromFile");
  TVXFileImage image(fn);
  // An ".ASC" extension in any case selects text. The name is taken only after the load succeeded.
  LoadFromBytes(image.Bytes(), UpperExt(fn) == ".ASC");
  SetFileName(fn);
}

void TVXObj::SetFileName(const std::string& name) {
  // The name is stored on the outermost owner, but only this record and its direct children are
  // notified.
  TVXObj* root = this;
  while (root->FOwner) root = root->FOwner;
  root->FFileName = name;
  UsersNotify(vxnFileNameChanged, this);
  for (auto& c : FChildren) c->UsersNotify(vxnFileNameChanged, c.get());
}

static bool IsWriteProtected(const std::string& path) {
  struct stat st;
  // True only for an existing file whose owner-write bit is clear; a missing file is not
  // protected.
  return stat(path.c_str(), &st) == 0 && !(st.st_mode & S_IWUSR);
}

void TVXObj::SaveToFile(const std::string& name) {
  std::string fn = name.empty() ? FileName() : name;
  if (fn.empty()) throw EVXObj(RecID(), 4001, "SaveToFile");
  if (Services().Settings.DebugLogging) {
    std::string tag = FChildren.empty() ? TagText() : FChildren[0]->TagText();
    LogLine("DEB: TVXObj(" + tag + ").SaveToFile(" + fn + ")");
  }
  bool text = UpperExt(fn) == ".ASC";
  // A file that already ends in ".TMP" must not be its own temporary.
  std::string tmp;
  // "d/b.vxf" gives "d/b.TMP", "d/b.tmp" gives "d/b.tmp.TMP", and "d.x/b" gives "d.x/b.TMP".
  if (UpperExt(fn) == ".TMP") {
    tmp = fn + ".TMP";
  } else {
    size_t slash = fn.find_last_of('/');
    size_t dot = fn.rfind('.');
    tmp = (dot != std::string::npos && (slash == std::string::npos || dot > slash) ? fn.substr(0, dot) : fn) + ".TMP";
  }
  // Removes a stale temporary. Lengths are computed before writing, as WriteRecord expects.
  std::remove(tmp.c_str());
  ComputeRecLen(true);
  try {
    TVXFileStream fs(tmp, TVXFileStream::Mode::Create);
    SaveToStream(fs, text ? soText : 0);
    fs.Close();
  } catch (...) {
    // On failure the temporary is removed and the exception travels on, leaving the target
    // untouched.
    std::remove(tmp.c_str());
    throw;
  }
  if (IsWriteProtected(fn)) throw EVXObj("Could not delete old file: " + fn);
  // rename replaces the old file in one step: there is no moment without either file.
  if (std::rename(tmp.c_str(), fn.c_str()) != 0) {
    // errno is saved before the reporting calls can change it. One retry follows if the temporary
    // still exists.
    int err = errno;
    if (Services().Console)
      Services().Console("Error renaming file " + tmp + " to " + fn + " ErID:" + std::to_string(err));
    Log("RenameFile: " + tmp + " -> " + fn + " " + std::to_string(err) + "=" + std::strerror(err));
    std::error_code ec;
    if (std::filesystem::exists(tmp, ec) && std::rename(tmp.c_str(), fn.c_str()) == 0) {
      Log("RenameFile - retry succeeded.");
    } else {
      throw EVXObj("Could not rename file: " + tmp + " -> " + fn);
    }
  }
  if (!FOwner) SetFileName(fn);  // tells the users, as every change of the name does
  // Only binary saves clear Modified; text saves leave it as it was.
  if (!text) SetModified(false);
}

void TVXObj::WriteXml(TVXStream& out) { TVXObjIO::WriteXml(*this, out, ""); }

void TVXObj::SaveToXml(const std::string& name) {
  std::string fn = name;
  // By default FileName with its extension replaced, so "d/a.vxf" gives "d/a.xml".
  if (fn.empty()) {
    fn = FileName();
    size_t slash = fn.find_last_of('/');
    size_t dot = fn.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) fn.resize(dot);
    fn += ".xml";
  }
  TVXFileStream fs(fn, TVXFileStream::Mode::Create);
  WriteXml(fs);
  fs.Close();
}

}  // namespace elx
