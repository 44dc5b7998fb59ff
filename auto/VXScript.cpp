/*
 * Hosts script runs: RunCommand loads a file named by the command line, RunText takes the editor's
 * text, and both compile on a fresh engine from TImpl::NewEngine. That engine gets the SYSTEM
 * functions, with callbacks reading TImpl's live state (channel, command line, random source),
 * then each registered host unit. Units resolve through the folders UseFolders sets before
 * compiling. A statement hook (Tick) lets the interface process events and applies a pending stop.
 * Execute wraps each run with the FRunning flag and the running, finished or failed notes, and
 * Error holds the last outcome. A channel watch clears the context channel when its record is
 * destroyed.
 */
#include "auto/VXScript.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "auto/ScriptFunctions.h"
#include "core/CodePage.h"
#include "core/FileNames.h"
#include "core/NumText.h"
#include "core/Services.h"
#include "core/VXObjUsr.h"
#include "net/Channels.h"

namespace elx {

namespace fs = std::filesystem;

// Example: `Run "a b" c` gives Run, a b, c, since the quoted blank does not end the token. Two
// blanks in a row yield an empty token and end the list, so "a  b" gives only a.
std::vector<std::string> ScriptCommandTokens(std::string_view commandLine) {
  const std::string_view line = Trim(commandLine);
  std::vector<std::string> tokens;
  size_t i = 0;
  while (i < line.size()) {
    // A token runs to the first blank outside double quotes.
    size_t start = i;
    bool quoted = false;
    while (i < line.size() && (quoted || line[i] != ' ')) {
      if (line[i] == '"') quoted = !quoted;
      ++i;
    }
    std::string token(line.substr(start, i - start));
    if (!token.empty() && token.front() == '"') token.erase(0, 1);
    if (!token.empty() && token.back() == '"') token.pop_back();
    if (token.empty()) break;
    tokens.push_back(std::move(token));
    // Past the blank that ended the token; at the end of the line this moves i beyond size and the
    // loop stops.
    ++i;  // the blank
  }
  return tokens;
}

namespace {

// How often the running script lets the user interface process its events.
constexpr int64_t kEventIntervalMs = 20;

// `ok` turns true only for a regular file that opens and reads without a bad stream. An empty file
// gives "" with ok true; a missing one gives "" with ok false.
std::string ReadWholeFile(const std::string& name, bool& ok) {
  std::error_code ec;
  ok = false;
  if (!fs::is_regular_file(name, ec)) return {};
  std::ifstream in(name, std::ios::binary);
  if (!in) return {};
  std::ostringstream ss;
  ss << in.rdbuf();
  ok = !in.bad();
  return ss.str();
}

// Only '/' separates folders: "dir/x.IFS" gives "dir/", "x.IFS" gives "".
std::string FolderOf(const std::string& file) {
  const size_t slash = file.find_last_of('/');
  return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

// Forgets the context channel when its record goes away.
class TChannelWatch : public TVXObjBasicUsr {
 public:
  std::function<void()> Gone;

 protected:
  // The base class handles the destruction first, then Gone clears the host's channel.
  void VXObjDestroyed() override {
    TVXObjBasicUsr::VXObjDestroyed();
    if (Gone) Gone();
  }
};

}  // namespace

struct TVXScript::TImpl {
  TVXScript& Host;
  std::unique_ptr<pas::TPasEngine> Engine;
  pas::TPasErrorInfo Error;
  std::function<void(std::string_view)> OnMessage;
  std::function<void(TScriptNote, std::string_view)> OnNote;
  std::vector<std::function<void(pas::TPasEngine&)>> Registrars;
  std::vector<std::string> UnitFolders;
  std::vector<std::string> CurrentUnitFolders;
  TChannel* Channel = nullptr;
  // Attached by SetContext to the context channel's record.
  TChannelWatch Watch;
  bool StopFlag = false;
  int64_t LastEvents = 0;
  std::mt19937 Random{std::random_device{}()};

  explicit TImpl(TVXScript& host) : Host(host) {
    // After this, ctx.Channel returns null and the device functions report "No active channel
    // found".
    Watch.Gone = [this] { Channel = nullptr; };
  }

  void Message(std::string_view text) {
    if (OnMessage) OnMessage(text);
    LogLine("VXScript." + std::string(text));
  }

  void Note(TScriptNote note, std::string_view text) {
    // Without a note callback, notes go through Message, which also logs; either way each note is
    // logged once.
    if (!OnNote) return Message(text);
    OnNote(note, text);
    LogLine("VXScript." + std::string(text));
  }

  // The text of a script or unit file as record text; each line with characters that were
  // replaced is noted.
  std::string RecordTextOf(const std::string& file, std::string bytes) {
    TRecordText t = TextFileToRecordText(bytes);
    for (size_t i = 0; i < t.Replaced.size(); ++i) {
      const int line = t.Replaced[i].Line;
      // Entries for the same line that follow one another give a single note; UnmappedCodes
      // collects that line's codes.
      if (i > 0 && t.Replaced[i - 1].Line == line) continue;
      Note(TScriptNote::Replaced, file + ":" + std::to_string(line) + ": " + UnmappedCodes(t.Replaced, line) +
                                      " not in Windows-1252, replaced by \"?\"");
    }
    return std::move(t.Text);
  }

  // A fresh engine with the host's functions and units, ready to compile.
  pas::TPasEngine& NewEngine() {
    // Replacing Engine destroys the previous one along with its compiled script.
    Engine = std::make_unique<pas::TPasEngine>();
    TScriptFunctionsContext ctx;
    // What the script writes, and what the functions say about its calls.
    ctx.Output = [this](std::string_view m) { Message(m); };
    ctx.Message = [this](std::string_view m) { Note(TScriptNote::Host, m); };
    ctx.CommandLine = [this] { return Host.FCommandLine; };
    ctx.Channel = [this] { return Channel; };
    ctx.Random = [this](int64_t n) {
      // Random(6) gives 0 to 5; zero or negative n gives 0 rather than an invalid distribution.
      return n <= 0 ? int64_t(0) : int64_t(std::uniform_int_distribution<int64_t>(0, n - 1)(Random));
    };
    RegisterScriptFunctions(*Engine, std::move(ctx));
    // Host units register after SYSTEM on every new engine.
    for (auto& r : Registrars) r(*Engine);
    Engine->SetUnitResolver([this](std::string_view name) { return FindUnit(name); });
    Engine->SetStatementHook([this] { Tick(); }, 256);
    return *Engine;
  }

  pas::TPasUnitSource FindUnit(std::string_view name) {
    pas::TPasUnitSource src;
    // Example: unit Util is looked up as Util.IFS in each folder in order; the first readable file
    // wins and is converted like a script.
    const std::string file = std::string(name) + ".IFS";
    for (const std::string& dir : CurrentUnitFolders) {
      const std::string candidate = FindFileNoCase(dir, file);
      bool ok = false;
      std::string text = ReadWholeFile(candidate, ok);
      if (ok) {
        src.Found = true;
        src.Text = RecordTextOf(candidate, std::move(text));
        src.FileName = candidate;
        return src;
      }
    }
    src.Error = "Unit file not found: " + file;
    return src;
  }

  // Between statements: the user interface gets its events now and then, and a stop ends the
  // run.
  void Tick() {
    const TVXServices& s = Services();
    // Without a Ticks service, now is always a full interval ahead, so each hook call processes
    // events.
    const int64_t now = s.Ticks ? s.Ticks() : LastEvents + kEventIntervalMs;
    if (now - LastEvents >= kEventIntervalMs) {
      LastEvents = now;
      ProcessPendingEvents();
    }
    if (StopFlag && Engine) Engine->Stop();
  }

  void UseFolders(const std::string& scriptFolder) {
    CurrentUnitFolders.clear();
    // Order of search: the script's own folder, the configured unit folders, then the scripts
    // directory.
    if (!scriptFolder.empty()) CurrentUnitFolders.push_back(scriptFolder);
    for (const auto& f : UnitFolders) CurrentUnitFolders.push_back(f);
    CurrentUnitFolders.push_back(Host.FScriptsDir);
  }

  bool Compile(std::string_view text, std::string_view name) {
    pas::TPasEngine& e = NewEngine();
    const bool ok = e.Compile(text, name);
    Error = e.Error();
    return ok;
  }

  // Runs what was compiled with the running/finished messages.
  bool Execute(const std::function<bool(pas::TPasEngine&)>& body) {
    // Clears any stop from a previous run so it cannot end this one.
    StopFlag = false;
    Host.FRunning = true;
    Note(TScriptNote::Running, "Script is running.");
    bool ok = false;
    try {
      ok = body(*Engine);
      Error = Engine->Error();
    } catch (const std::exception& e) {
      Error.Code = pas::TPasError::HostError;
      Error.Text = e.what();
    }
    Host.FRunning = false;
    // A body that returns false without setting an error still gets HostError, so the failed note
    // never carries code None.
    if (!ok && Error.Code == pas::TPasError::None) Error.Code = pas::TPasError::HostError;
    if (ok)
      Note(TScriptNote::Finished, "Script finished, no errors.");
    else
      Note(TScriptNote::Failed, Host.ErrorMessage());
    return ok;
  }
};

TVXScript::TVXScript(std::string scriptsDir) : FImpl(std::make_unique<TImpl>(*this)), FScriptsDir(std::move(scriptsDir)) {
  // "scripts" becomes "scripts/"; an empty directory stays empty.
  if (!FScriptsDir.empty() && FScriptsDir.back() != '/') FScriptsDir += '/';
}

TVXScript::~TVXScript() = default;

// Example: "sub/Test" looks for Test.IFS in "sub/", while "Test" looks in the scripts directory.
std::string TVXScript::ScriptFileName(std::string_view firstWord) const {
  std::string name = ChangeFileExt(std::string(firstWord), ".IFS");
  std::string dir = FolderOf(name);
  std::string base = name.substr(dir.size());
  if (dir.empty()) dir = FScriptsDir;
  return FindFileNoCase(dir, base);
}

bool TVXScript::RunCommand(std::string_view commandLine) {
  // Refused while running, without touching the running script's Error or command line.
  if (FRunning) return false;
  FCommandLine = std::string(commandLine);
  FImpl->Error = {};
  const std::string_view line = Trim(commandLine);
  if (line.empty()) {
    FImpl->Error.Code = pas::TPasError::EmptyCommand;
    FImpl->Error.Text = "Empty command line";
    return false;
  }
  // The first word runs to the first blank; the rest of the line is reached only through ParamStr.
  const std::string file = ScriptFileName(line.substr(0, line.find(' ')));
  bool readable = false;
  std::string text = ReadWholeFile(file, readable);
  if (!readable) {
    FImpl->Error.Code = pas::TPasError::FileNotReadable;
    FImpl->Error.Text = "Cannot read script file " + file;
    return false;
  }
  text = FImpl->RecordTextOf(file, std::move(text));
  FImpl->UseFolders(FolderOf(file));
  // The compile name is the file name without folder and extension: "dir/Test.IFS" gives Test.
  std::string name = file.substr(FolderOf(file).size());
  name = name.substr(0, name.rfind('.'));
  // A compile failure sets Error but sends no note, unlike RunText.
  if (!FImpl->Compile(text, name)) return false;
  return FImpl->Execute([](pas::TPasEngine& e) { return e.Run(); });
}

bool TVXScript::RunText(std::string_view text, std::string_view commandLine, TScriptRunKind kind) {
  if (FRunning) return false;
  FCommandLine = std::string(commandLine);
  FImpl->Error = {};
  // Editor text has no folder of its own, so units come from the unit folders and the scripts
  // directory.
  FImpl->UseFolders({});
  pas::TPasEngine& e = FImpl->NewEngine();
  // Declared before compiling so the script can refer to it; its value is only set after compiling
  // succeeds.
  if (kind == TScriptRunKind::WithVariables) e.AddVariable("Demo", "string");
  if (kind == TScriptRunKind::WithClass) {
    if (!e.HasClass("TIfStringList")) {
      FImpl->Message("Strange. The TIFStringList type is not found!");
      return false;
    }
    if (!e.AddVariable("MyStringList", "TIfStringList")) {
      FImpl->Message("Can not find TIFStringList.Create (weird error) !");
      return false;
    }
  }
  const bool compiled = e.Compile(text, "");
  FImpl->Error = e.Error();
  if (!compiled) {
    FImpl->Note(TScriptNote::Failed, ErrorMessage());
    return false;
  }
  if (kind == TScriptRunKind::WithVariables) e.SetVariable("Demo", std::string_view("Demo 1.0"));
  if (kind == TScriptRunKind::Procedure) {
    if (!e.HasProcedure("test")) {
      e.SetError(pas::TPasError::UnknownIdentifier, "procedure test; not found!");
      FImpl->Error = e.Error();
      FImpl->Message("procedure test; not found!");
      return false;
    }
    return FImpl->Execute([](pas::TPasEngine& en) { return en.CallProcedure("test"); });
  }
  return FImpl->Execute([](pas::TPasEngine& en) { return en.Run(); });
}

void TVXScript::Stop() {
  // Does nothing between runs, so no stop is left pending for the next one.
  if (!FRunning) return;
  FImpl->StopFlag = true;
  if (FImpl->Engine) FImpl->Engine->Stop();
}

void TVXScript::Cleanup() {
  if (FImpl->Engine && !FRunning) FImpl->Engine->Cleanup();
}

void TVXScript::SetContext(TChannel* channel) {
  FImpl->Channel = channel;
  // A null channel detaches the watch from any earlier record.
  FImpl->Watch.SetVXObj(channel ? channel->VXObj() : nullptr);
}

TChannel* TVXScript::ContextChannel() const { return FImpl->Channel; }

void TVXScript::SetMessageCallback(std::function<void(std::string_view)> callback) {
  FImpl->OnMessage = std::move(callback);
}

void TVXScript::SetNoteCallback(std::function<void(TScriptNote, std::string_view)> callback) {
  FImpl->OnNote = std::move(callback);
}

void TVXScript::AddUnitRegistrar(std::function<void(pas::TPasEngine&)> registrar) {
  FImpl->Registrars.push_back(std::move(registrar));
}

void TVXScript::SetUnitFolders(std::vector<std::string> folders) {
  for (auto& f : folders)
    if (!f.empty() && f.back() != '/') f += '/';
  FImpl->UnitFolders = std::move(folders);
}

const pas::TPasErrorInfo& TVXScript::Error() const { return FImpl->Error; }

std::string TVXScript::ErrorMessage() const {
  const pas::TPasErrorInfo& e = FImpl->Error;
  return "Error in " + e.Pos.Routine + "(" + e.PositionText() + ") " + e.Text;
}

}  // namespace elx
