// Files of record trees: the form is chosen by the extension (".ASC" text, anything else
// binary); saving writes a ".TMP" sibling first and puts it in place of the old file.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

#include "core/NumText.h"
#include "core/RecordIO.h"
#include "core/SafeFile.h"
#include "core/Services.h"

namespace elx {

static std::string UpperExt(const std::string& name) {
  std::string base = name.substr(name.find_last_of("/\\") == std::string::npos ? 0 : name.find_last_of("/\\") + 1);
  size_t dot = base.rfind('.');
  return dot == std::string::npos ? std::string() : UpperCase(base.substr(dot));
}

void TVXObj::SaveToStream(TVXStream& out, int options) {
  if (options & soText)
    TVXObjIO::WriteText(*this, out, options, "");
  else
    TVXObjIO::WriteBinary(*this, out, options);
}

void TVXObj::LoadFromBytes(std::span<const uint8_t> bytes, bool text) {
  UpdateLock();
  try {
    Clear();
    if (text)
      TVXObjIO::LoadAllText(*this, bytes);
    else
      TVXObjIO::LoadAllBinary(*this, bytes);
  } catch (...) {
    UpdateUnlock();
    throw;
  }
  UpdateUnlock();
  SetModified(false);
}

void TVXObj::LoadFromFile(const std::string& name) {
  std::string fn = name.empty() ? FileName() : name;
  if (fn.empty()) throw EVXObj(RecID(), TVXObjError::NoFileName, "LoadFromFile");
  TVXFileImage image(fn);
  LoadFromBytes(image.Bytes(), UpperExt(fn) == ".ASC");
  SetFileName(fn);
}

void TVXObj::SetFileName(const std::string& name) {
  TVXObj* root = this;
  while (root->FOwner) root = root->FOwner;
  root->FFileName = name;
  UsersNotify(vxnFileNameChanged, this);
  for (auto& c : FChildren) c->UsersNotify(vxnFileNameChanged, c.get());
}

static bool IsWriteProtected(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && !(st.st_mode & S_IWUSR);
}

std::string SafeSaveTempName(const std::string& path) {
  // A file that already ends in ".TMP" must not be its own temporary.
  if (UpperExt(path) == ".TMP") return path + ".TMP";
  size_t slash = path.find_last_of('/');
  size_t dot = path.rfind('.');
  return (dot != std::string::npos && (slash == std::string::npos || dot > slash) ? path.substr(0, dot) : path) + ".TMP";
}

void SaveFileSafely(const std::string& path, const std::function<void(const std::string& tempPath)>& write,
                    const std::function<void(std::string_view)>& log) {
  auto logLine = [&](std::string_view line) { log ? log(line) : LogLine(line); };
  const std::string tmp = SafeSaveTempName(path);
  std::remove(tmp.c_str());
  try {
    write(tmp);
  } catch (...) {
    std::remove(tmp.c_str());
    throw;
  }
  // The complete temporary stays behind beside a write-protected file.
  if (IsWriteProtected(path)) throw EVXObj("Could not delete old file: " + path);
  // rename replaces the old file in one step: there is no moment without either file.
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    int err = errno;
    if (Services().Console)
      Services().Console("Error renaming file " + tmp + " to " + path + " ErID:" + std::to_string(err));
    logLine("RenameFile: " + tmp + " -> " + path + " " + std::to_string(err) + "=" + std::strerror(err));
    std::error_code ec;
    if (std::filesystem::exists(tmp, ec) && std::rename(tmp.c_str(), path.c_str()) == 0) {
      logLine("RenameFile - retry succeeded.");
    } else {
      throw EVXObj("Could not rename file: " + tmp + " -> " + path);
    }
  }
}

void SaveStreamSafely(const std::string& path, const std::function<void(TVXStream& out)>& write,
                      const std::function<void(std::string_view)>& log) {
  SaveFileSafely(
      path,
      [&](const std::string& tmp) {
        TVXFileStream fs(tmp, TVXFileStream::Mode::Create);
        write(fs);
        fs.Close();
      },
      log);
}

void TVXObj::SaveToFile(const std::string& name) {
  std::string fn = name.empty() ? FileName() : name;
  if (fn.empty()) throw EVXObj(RecID(), TVXObjError::NoFileName, "SaveToFile");
  if (Services().Settings.DebugLogging) {
    std::string tag = FChildren.empty() ? TagText() : FChildren[0]->TagText();
    LogLine("DEB: TVXObj(" + tag + ").SaveToFile(" + fn + ")");
  }
  bool text = UpperExt(fn) == ".ASC";
  ComputeRecLen(true);
  SaveStreamSafely(
      fn, [&](TVXStream& out) { SaveToStream(out, text ? soText : 0); },
      [this](std::string_view line) { Log(line); });
  if (!FOwner) SetFileName(fn);  // tells the users, as every change of the name does
  if (!text) SetModified(false);
}

}  // namespace elx
