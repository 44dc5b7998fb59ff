// The text form of record trees (".ASC"): every record as "TAG begin", its fields by name,
// its data stream in hexadecimal or its children, and "end", indented by level.
#include <map>

#include "core/NumText.h"
#include "core/RecordIO.h"
#include "core/Services.h"

namespace elx {

// ------------------------------------------------------------ text writing

void TVXObjIO::Line(TVXStream& out, const std::string& s) {
  out.Write(s.data(), s.size());
  out.Write("\r\n", 2);
}

void TVXObjIO::WriteText(TVXObj& r, TVXStream& out, int options, const std::string& indent) {
  if (r.RecID() == VXFID && Services().Settings.FileVersion < 1) {
    for (auto& c : r.FChildren)
      if (!(options & soSelectedOnly) || c->HasFlags(rfSelected)) WriteText(*c, out, 0, indent);
    return;
  }
  if (r.HasFlags(rfTransient)) return;
  Line(out, indent + r.TagText() + " begin");
  std::string fi = indent + "  ";
  for (int i = 0; i < r.FDesc.StoredFieldCount(); ++i) {
    const TVXObjFldDesc& f = r.FDesc.Field(i);
    std::string value = f.Type() == TVXFieldType::Method ? std::string() : r.GetFieldText(f);
    // Every line of a value with line breaks is written, empty ones included, each
    // further line behind a continuation indentation as wide as "name=".
    size_t start = 0;
    bool first = true;
    std::string cont = fi + std::string(f.Name().size() + 1, ' ');
    for (;;) {
      size_t nl = value.find('\n', start);
      std::string part = value.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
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

struct TVXObjIO::TTextReader {
  std::span<const uint8_t> Bytes;
  size_t Pos = 0;
  int LineNo = 0;
  bool HasPending = false;
  std::string Pending;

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

// Blanks (and control characters) at the start of a text removed.
static std::string_view TrimLeft(std::string_view s) {
  size_t b = 0;
  while (b < s.size() && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  return s.substr(b);
}

static size_t LeadingBlanks(const std::string& s) {
  size_t n = 0;
  while (n < s.size() && s[n] == ' ') ++n;
  return n;
}

// "TAG begin": a tag of up to four characters, nothing else.
static bool IsBeginLine(std::string_view t, std::string& tag) {
  if (!t.ends_with(" begin")) return false;
  std::string_view head = Trim(t.substr(0, t.size() - 6));
  if (head.empty() || head.size() > 4 || head.find_first_of(" =\t") != std::string_view::npos) return false;
  tag.assign(head);
  return true;
}

void TVXObjIO::LoadAllText(TVXObj& reader, std::span<const uint8_t> bytes) {
  TTextReader tr;
  tr.Bytes = bytes;
  while (LoadObjText(reader, tr, 0, "")) {
  }
}

bool TVXObjIO::LoadObjText(TVXObj& reader, TTextReader& tr, int depth, const std::string& indent) {
  std::string line;
  if (tr.HasPending) {
    line = std::move(tr.Pending);
    tr.HasPending = false;
  } else if (!tr.Next(line)) {
    return false;
  }
  std::string tag;
  if (!IsBeginLine(Trim(line), tag))
    throw EVXObj(reader.RecID(), TVXObjError::InvalidTextFormat,
                 "Invalid ASC format - \" begin\" missing. Line " + std::to_string(tr.LineNo));
  if (depth > kMaxDepth) Damaged(reader, "records nested too deeply");
  TRecID id = StrToRecID(tag);
  TVXObj* target;
  if (id == VXFID) {
    if (reader.RecID() != VXFID) throw EVXObj(reader.RecID(), TVXObjError::RootInsideRecord, "");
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

void TVXObjIO::LoadRecText(TVXObj& t, TTextReader& tr, int depth, const std::string& fieldIndent) {
  static const auto hexValue = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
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
    if (!tr.Next(line) || line.empty())
      throw EVXObj(t.RecID(), TVXObjError::InvalidTextFormat,
                   "Invalid Asc format: \"end\" missing. Line " + std::to_string(tr.LineNo));
    std::string_view trimmed = Trim(line);
    size_t lead = LeadingBlanks(line);
    if (inData) {
      if (trimmed == "end") {
        inData = false;
        continue;
      }
      if (trimmed.size() % 2)
        throw EVXObj(t.RecID(), TVXObjError::InvalidTextFormat,
                     "Invalid hexadecimal data. Line " + std::to_string(tr.LineNo));
      std::vector<uint8_t> bytes(trimmed.size() / 2);
      for (size_t k = 0; k < bytes.size(); ++k) {
        int hi = hexValue(trimmed[2 * k]), lo = hexValue(trimmed[2 * k + 1]);
        if (hi < 0 || lo < 0)
          throw EVXObj(t.RecID(), TVXObjError::InvalidTextFormat,
                       "Invalid hexadecimal data. Line " + std::to_string(tr.LineNo));
        bytes[k] = uint8_t(hi * 16 + lo);
      }
      t.DataStream().Write(bytes.data(), bytes.size());
      continue;
    }
    if (lead <= fi) {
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
        tr.Pending = line;
        tr.HasPending = true;
        LoadObjText(t, tr, depth + 1, fieldIndent);
        continue;
      }
      size_t eq = line.find('=');
      if (eq != std::string::npos) {
        flush();
        prefix.assign(eq + 1, ' ');
        // Everything up to "=" names the field, a blank before "=" included.
        std::string name(TrimLeft(std::string_view(line).substr(0, eq)));
        std::string value = line.substr(eq + 1);
        const TVXObjFldDesc* f = NthStoredField(t.FDesc, name, seen[name]++);
        if (!f || !f->IsStored()) throw EVXObj(t.RecID(), TVXObjError::TextValueRejected, name + "=" + value);
        SetFromText(t, *f, value);
        lastName = name;
        continue;
      }
    }
    if ((!prefix.empty() && line.starts_with(prefix)) || trimmed.empty()) {
      const TVXObjFldDesc* f = NthStoredField(t.FDesc, lastName, seen[lastName] - 1);
      if (!f || !f->IsStored()) throw EVXObj(t.RecID(), TVXObjError::UnknownField, lastName);
      if (gatheredField != f) {
        flush();
        gathered = t.GetFieldText(*f);
        gatheredField = f;
      }
      gathered += "\r\n";
      if (line.size() > prefix.size()) gathered.append(line, prefix.size());
      continue;
    }
    throw EVXObj(t.RecID(), TVXObjError::InvalidTextFormat,
                 "Invalid Asc format: \"=\" missing. Line " + std::to_string(tr.LineNo));
  }
  ForgetReferences(t);
}

// A type may repeat the name of a base field (VXOR and VXOF have a Flags field of their own),
// and both are written: the n-th line of a name in a record sets the n-th stored field of that
// name; further lines set the last one.
const TVXObjFldDesc* TVXObjIO::NthStoredField(const TVXObjDesc& d, const std::string& name, int n) {
  const TVXObjFldDesc* found = nullptr;
  for (int i = 0; i < d.StoredFieldCount(); ++i)
    if (d.Field(i).NameMatches(name)) {
      found = &d.Field(i);
      if (n-- <= 0) break;
    }
  return found;
}

void TVXObjIO::SetFromText(TVXObj& t, const TVXObjFldDesc& f, const std::string& value) {
  if (f.Kind() == TVXFieldKind::Float) {
    t.SetFieldText(f, Trim(value).empty() ? std::string("0") : value);
  } else {
    t.SetFieldText(f, value);
  }
  if (f.Index() == fiFlags) AfterHeader(t);
}

}  // namespace elx
