// The XML listing of a record tree: write-only, nested elements with the fields as attributes.
#include "core/RecordIO.h"
#include "core/SafeFile.h"
#include "core/VXObjFields.h"

namespace elx {

void TVXObjIO::WriteXml(TVXObj& r, TVXStream& out, const std::string& indent) {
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

// ---------------------------------------------------------------- TVXObj members

void TVXObj::WriteXml(TVXStream& out) { TVXObjIO::WriteXml(*this, out, ""); }

void TVXObj::SaveToXml(const std::string& name) {
  std::string fn = name;
  if (fn.empty()) {
    fn = FileName();
    size_t slash = fn.find_last_of('/');
    size_t dot = fn.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) fn.resize(dot);
    fn += ".xml";
  }
  SaveStreamSafely(fn, [&](TVXStream& out) { WriteXml(out); }, [this](std::string_view line) { Log(line); });
}

}  // namespace elx
