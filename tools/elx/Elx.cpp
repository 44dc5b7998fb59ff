#include "tools/elx/Elx.h"

#include <exception>
#include <ostream>

#include "app/Settings.h"
#include "core/Services.h"
#include "core/VXFObj.h"
#include "records/Register.h"
#include "tools/elx/ConsoleOperator.h"
#include "tools/elx/Devices.h"
#include "tools/elx/Integrate.h"
#include "tools/elx/Report.h"

namespace elx {

namespace {

const char* const kUsage =
    "usage: elx [--settings FILE] COMMAND ...\n"
    "commands:\n"
    "  dump FILE         write the text form of a record file to standard output\n"
    "  convert IN OUT    load IN and save it as OUT (text form when the extension is .ASC)\n"
    "  new FILE TAG...   save a new file holding one new record of each tag, in that order\n"
    "  integrate FILE [--method FILE.VXM] [--csv]\n"
    "                    find and integrate the peaks of every data line, with amounts when\n"
    "                    the method is calibrated; one row per peak\n"
    "  report FILE --pdf OUT.pdf [--layout FILE.dfm] [--method FILE.VXM]\n"
    "                    the chromatogram report (header, picture, peak table) of the\n"
    "                    integrated document as a PDF file\n"
    "  detect [--sim SCENARIO.json]\n"
    "                    probe the instrument network (MaxVXAddr addresses) and print one\n"
    "                    detection line per device that answered\n"
    "  props ADDR [--sim SCENARIO.json]\n"
    "                    describe the device at ADDR and print its properties: name, type\n"
    "                    descriptor and value, tab-separated\n";

struct TUsageError {
  std::string Message;
};

// Reads the settings the record files depend on from the settings file.
void LoadEnvironmentSettings() {
  TVXObjSettings& s = Services().Settings;
  int32_t version = s.FileVersion;
  uint8_t userMode = s.UserMode, debug = s.DebugLogging;
  TIniFile ini(SystemIniFileName());
  ReadWriteSetting(&ini, kSettingRead, "Environment", {'l', &version, "VXObjFileVersion"});
  ReadWriteSetting(&ini, kSettingRead, "Environment", {'b', &userMode, "UserMode"});
  ReadWriteSetting(&ini, kSettingRead, "Environment", {'b', &debug, "DebugLogging"});
  s.FileVersion = version;
  s.UserMode = userMode != 0;
  s.DebugLogging = debug != 0;
}

void Expect(const std::vector<std::string>& rest, size_t n, const std::string& cmd) {
  if (rest.size() != n) throw TUsageError{cmd + ": wrong number of arguments"};
}

int Dump(const std::vector<std::string>& rest, std::ostream& out) {
  Expect(rest, 1, "dump");
  TVXFObj root;
  root.LoadFromFile(rest[0]);
  TVXMemoryStream ms;
  root.SaveToStream(ms, soText);
  out.write(reinterpret_cast<const char*>(ms.Bytes().data()), std::streamsize(ms.Size()));
  return 0;
}

int Convert(const std::vector<std::string>& rest) {
  Expect(rest, 2, "convert");
  TVXFObj root;
  root.LoadFromFile(rest[0]);
  root.SaveToFile(rest[1]);
  return 0;
}

// A file of new records with their defaults, one per tag, at the top level in the given order.
int New(const std::vector<std::string>& rest) {
  if (rest.size() < 2) throw TUsageError{"new: a file name and at least one record tag are needed"};
  TVXFObj root;
  for (size_t i = 1; i < rest.size(); ++i) {
    const std::string& tag = rest[i];
    // A tag has at most four characters: a longer text names no record type.
    if (tag.size() > 4) throw EVXObj(root.RecID(), TVXObjError::InvalidRecID, "Invalid RecID " + tag);
    root.Add(StrToRecID(tag));
  }
  root.SaveToFile(rest[0]);
  return 0;
}

}  // namespace

int ElxMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // Messages, questions and error log lines of the run reach standard error; the services are
  // restored when the run ends.
  TConsoleOperator console(err);
  TScopedServices services(console.Services(Services()));
  try {
    size_t i = 0;
    std::string settings;
    while (i < args.size() && args[i].starts_with("--")) {
      if (args[i] == "--settings" && i + 1 < args.size()) {
        settings = args[i + 1];
        i += 2;
      } else if (args[i] == "--help") {
        out << kUsage;
        return 0;
      } else {
        throw TUsageError{"unknown option " + args[i]};
      }
    }
    if (i >= args.size()) throw TUsageError{"no command given"};
    std::string cmd = args[i];
    std::vector<std::string> rest(args.begin() + std::ptrdiff_t(i) + 1, args.end());

    RegisterRecordTypes();
    SetSystemIniFileName(settings);
    LoadEnvironmentSettings();

    if (cmd == "dump") return Dump(rest, out);
    if (cmd == "convert") return Convert(rest);
    if (cmd == "integrate") {
      try {
        return ElxIntegrate(rest, out, err);
      } catch (const std::invalid_argument& e) {
        throw TUsageError{e.what()};
      }
    }
    if (cmd == "report") {
      try {
        return ElxReport(rest, out, err);
      } catch (const std::invalid_argument& e) {
        throw TUsageError{e.what()};
      }
    }
    if (cmd == "new") return New(rest);
    if (cmd == "detect" || cmd == "props") {
      try {
        return cmd == "detect" ? ElxDetect(rest, out) : ElxProps(rest, out);
      } catch (const std::invalid_argument& e) {
        throw TUsageError{e.what()};
      }
    }
    throw TUsageError{"unknown command " + cmd};
  } catch (const TUsageError& e) {
    err << "elx: " << e.Message << "\n" << kUsage;
    return 2;
  } catch (const std::exception& e) {
    console.Show(e.what());
    return 1;
  }
}

}  // namespace elx
