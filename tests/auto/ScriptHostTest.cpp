// The script host: command lines, RunCommand and its messages, units, stopping, the SYSTEM
// functions on records, users and devices.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "auto/VXScript.h"
#include "core/Services.h"
#include "core/VXFObj.h"
#include "core/VXObjUsr.h"
#include "net/Channels.h"
#include "net/Detection.h"
#include "net/Modules.h"
#include "records/Devices.h"
#include "records/Register.h"
#include "sim/InProcessNet.h"
#include "tests/sim/DetectedNetwork.h"
#include "tests/TestUtil.h"

namespace elx::test {
namespace {

using Strings = std::vector<std::string>;

// One command line and the tokens ScriptCommandTokens must split it into; an empty Tokens vector
// means the line yields no token at all.
struct TTokenCase {
  const char* Line;
  Strings Tokens;
};

// The cases cover blanks at the ends, empty input, quoted tokens with blanks in them, quotes
// inside a token and a quote that is never closed; per the expectations, the first empty token
// ends the list, so "x  y" gives only "x".
TEST(ScriptCommandTokens, SplitAtBlanksOutsideQuotes) {
  const TTokenCase cases[] = {
      {"calib \"a b\" c", {"calib", "a b", "c"}},
      {"   calib   ", {"calib"}},
      {"", {}},
      {"   ", {}},
      {"x \"\" y", {"x"}},                      // an empty token ends the list
      {"x  y", {"x"}},                          // two blanks make an empty token
      {"\"my script\" 1", {"my script", "1"}},  // quotes around the script name
      {"a\"b c\"d e", {"a\"b c\"d", "e"}},      // inner quotes stay, the blank inside counts not
      {"say \"unclosed quote", {"say", "unclosed quote"}},
  };
  for (const TTokenCase& c : cases) {
    // SCOPED_TRACE puts the input line into each failure, since every case runs inside this one
    // test.
    SCOPED_TRACE(c.Line);
    EXPECT_EQ(ScriptCommandTokens(c.Line), c.Tokens);
  }
}

// A host with a scripts folder of its own, its messages and log lines recorded.
class ScriptHost : public ::testing::Test {
 protected:
  // Dir holds the Scripts folder the host reads from; Messages collects what reaches the host's
  // message callback, and LogLines what reaches the log service.
  TTempDir Dir;
  Strings Messages, LogLines;
  // OnEvents lets a test act from inside a run, because the host calls ProcessEvents while a
  // script executes; Events counts those calls.
  std::function<void()> OnEvents;
  int Events = 0;
  // Clock starts at one million and moves on by 5 at each Ticks call, so time passes only as the
  // host reads it.
  int64_t Clock = 1'000'000;
  // Scope is declared before Host, so it outlives the host; TearDown resets Host first in any
  // case.
  std::unique_ptr<TScopedServices> Scope;
  std::unique_ptr<TVXScript> Host;

  void SetUp() override {
    // Record types are registered before any record is made, both here and in the device fixture
    // built on this one.
    RegisterRecordTypes();
    TVXServices s;
    s.Log = [this](std::string_view l) { LogLines.emplace_back(l); };
    // Every reading of the clock lets 5 ms pass.
    s.Ticks = [this] { return Clock += 5; };
    s.ProcessEvents = [this] {
      ++Events;
      if (OnEvents) OnEvents();
    };
    // The services are put in place before the host is constructed, so the host already sees these
    // callbacks when it is made.
    Scope = std::make_unique<TScopedServices>(std::move(s));
    // The folder must exist before the host is made on it; Script writes its files there.
    std::filesystem::create_directories(Dir / "Scripts");
    Host = std::make_unique<TVXScript>(Dir / "Scripts");
    Host->SetMessageCallback([this](std::string_view m) { Messages.emplace_back(m); });
  }
  // Only the host is released explicitly; the services scope and the temporary folder go with the
  // fixture.
  void TearDown() override { Host.reset(); }

  // A later call with the same name replaces the file, as the endless-loop test does with
  // loop.IFS.
  void Script(const std::string& name, const std::string& text) { WriteBytes(Dir / ("Scripts/" + name), text); }
  // Run and RunText clear Messages first, so each check sees only the messages of the latest run.
  bool Run(const std::string& line) {
    Messages.clear();
    return Host->RunCommand(line);
  }
  // The empty second argument is passed as given; kind selects one of the run kinds the script
  // window offers.
  bool RunText(const std::string& text, TScriptRunKind kind = TScriptRunKind::Main) {
    Messages.clear();
    return Host->RunText(text, "", kind);
  }
};

// Three tokens reach the script as ParamStr(0) to ParamStr(2), so ParamCount is 2 and ParamStr(3)
// is empty, which the "[]" line shows.
TEST_F(ScriptHost, RunsTheCommandWithItsParametersAndTheImportTest) {
  Script("calib.IFS", R"(program calib;
var s: string;
begin
  Writeln(IntToStr(ParamCount));
  Writeln(ParamStr(0));
  Writeln(ParamStr(1));
  Writeln(ParamStr(2));
  Writeln('[' + ParamStr(3) + ']');
  Writeln(ImportTest('x', 7, 8, 9, s));
  Writeln(s);
end.
)");
  // The quoted "a b" stays one parameter, as in the tokenizer test.
  EXPECT_TRUE(Run("calib \"a b\" c"));
  // The order is the running notice, the script's own lines and the finished notice; ImportTest
  // gives back its arguments with " - OK!", and its var parameter ends with a further " - OK2!".
  EXPECT_EQ(Messages, (Strings{"Script is running.", "2", "calib", "a b", "c", "[]", "x 7 8 9 - OK!",
                               "x 7 8 9 - OK! - OK2!", "Script finished, no errors."}));
  EXPECT_EQ(Host->Error().Code, pas::TPasError::None);
  // Every message also goes to the log.
  EXPECT_NE(std::find(LogLines.begin(), LogLines.end(), "VXScript.x 7 8 9 - OK!"), LogLines.end());
  EXPECT_NE(std::find(LogLines.begin(), LogLines.end(), "VXScript.Script finished, no errors."), LogLines.end());
}

TEST_F(ScriptHost, TheScriptFileIsFoundInAnyCaseAndWithAFolder) {
  Script("lower.ifs", "begin Writeln('lower'); end.");
  // "LOWER" finds lower.ifs, so file names match whatever their case; Messages.at(1) is the
  // script's first line after the running notice.
  EXPECT_TRUE(Run("LOWER"));
  EXPECT_EQ(Messages.at(1), "lower");
  // A name with a folder is not put into the scripts directory; its extension becomes .IFS.
  WriteBytes(Dir / "elsewhere.IFS", "begin Writeln(ParamStr(0)); end.");
  // ParamStr(0) is the command's first token as typed, with its .txt extension and folder kept,
  // although the file run is elsewhere.IFS.
  EXPECT_TRUE(Run(Dir / "elsewhere.txt"));
  EXPECT_EQ(Messages.at(1), Dir / "elsewhere.txt");
}

// Each case fails before any script line runs, so the code is read from Error() and Messages stays
// empty.
TEST_F(ScriptHost, LoadAndCompileFailuresGiveCodesAndNoMessage) {
  struct TCase {
    const char* Name;
    std::string Line;
    pas::TPasError Code;
  };
  Script("bad.IFS", "begin\n  Writeln(Undeclared);\nend.\n");
  const TCase cases[] = {
      {"empty line", "", pas::TPasError::EmptyCommand},
      {"blank line", "   ", pas::TPasError::EmptyCommand},
      {"missing file", "nosuchscript 1 2", pas::TPasError::FileNotReadable},
      {"a folder, not a file", Dir.Path().string(), pas::TPasError::FileNotReadable},
      {"compile error", "bad", pas::TPasError::UnknownIdentifier},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_FALSE(Run(c.Line));
    EXPECT_EQ(Host->Error().Code, c.Code);
    EXPECT_TRUE(Messages.empty());
  }
  EXPECT_EQ(Host->Error().Pos.Line, 2);
  EXPECT_EQ(Host->Error().Pos.Col, 11);
}

TEST_F(ScriptHost, ARunErrorIsReportedWithRoutineAndPosition) {
  Script("divide.IFS", R"(program divide;
procedure Crash(n: Integer);
begin
  Writeln(IntToStr(10 div n));
end;
begin
  Crash(2);
  Crash(0);
  Writeln('not reached');
end.
)");
  EXPECT_FALSE(Run("divide"));
  EXPECT_EQ(Host->Error().Code, pas::TPasError::DivisionByZero);
  // Three messages: the running notice, "5" and the error line; no finished notice follows an
  // error.
  ASSERT_EQ(Messages.size(), 3u);
  EXPECT_EQ(Messages[1], "5");
  // rfind from position 0 checks only that the message starts with "Error in ".
  EXPECT_EQ(Messages[2].rfind("Error in ", 0), 0u) << Messages[2];
  // "(4:" is the line of the div inside Crash, not of the call in the main block.
  EXPECT_NE(Messages[2].find("(4:"), std::string::npos) << Messages[2];
  EXPECT_EQ(Messages[2], Host->ErrorMessage());
  EXPECT_EQ(Host->Error().Pos.Line, 4);
}

TEST_F(ScriptHost, UnitsComeFromTheScriptsDirectoryInAnyCase) {
  Script("mathunit.ifs", R"(unit MathUnit;
interface
function Twice(x: Integer): Integer;
implementation
function Twice(x: Integer): Integer;
begin
  Result := 2 * x;
end;
end.
)");
  // uses MATHUNIT finds mathunit.ifs in the scripts folder despite the different case; Twice(21)
  // gives 42.
  Script("usesit.IFS", "program usesit;\nuses MATHUNIT;\nbegin\n  Writeln(IntToStr(Twice(21)));\nend.\n");
  EXPECT_TRUE(Run("usesit"));
  EXPECT_EQ(Messages.at(1), "42");

  Script("usesmissing.IFS", "program x;\nuses NoSuchUnit;\nbegin\nend.\n");
  // A unit that cannot be found fails like other load and compile errors, with a code and no
  // message.
  EXPECT_FALSE(Run("usesmissing"));
  EXPECT_EQ(Host->Error().Code, pas::TPasError::UnitNotFound);
  EXPECT_TRUE(Messages.empty());
}

TEST_F(ScriptHost, AnEndlessLoopStopsAtTheNextStatementAndEventsKeepFlowing) {
  // Three kinds of endless loop: an empty while body, an empty repeat body, and a loop that does
  // work on each pass, with i kept between 0 and 9.
  const char* loops[] = {
      "begin while true do ; end.",
      "begin repeat until false; end.",
      "var i: Integer; begin i := 0; while i >= 0 do i := (i + 1) mod 10; end.",
  };
  for (const char* text : loops) {
    SCOPED_TRACE(text);
    Script("loop.IFS", text);
    Events = 0;
    // Stop is requested inside the fifth ProcessEvents call; the Events == 5 check then shows no
    // further call was made before the run ended.
    OnEvents = [this] {
      if (Events == 5) Host->Stop();
    };
    EXPECT_FALSE(Run("loop"));
    EXPECT_EQ(Host->Error().Code, pas::TPasError::Stopped);
    EXPECT_FALSE(Host->Running());
    EXPECT_EQ(Events, 5);  // the run ended at once after the stop
    // The last message is the error text for the stop, the same text ErrorMessage gives.
    EXPECT_EQ(Messages.back(), Host->ErrorMessage());
  }
  OnEvents = {};
  // A stop requested when nothing runs does not hang over the next run.
  Host->Stop();
  Script("ok.IFS", "begin Writeln('ok'); end.");
  EXPECT_TRUE(Run("ok"));
}

TEST_F(ScriptHost, ASecondRunWhileOneRunsIsIgnored) {
  Script("outer.IFS", "var i: Integer; begin for i := 1 to 200000 do ; Writeln('outer done'); end.");
  Script("inner.IFS", "begin Writeln('inner'); end.");
  bool innerResult = true;
  // The first ProcessEvents call during outer's 200000 empty passes tries to start inner;
  // RunCommand refuses it and returns false, and outer goes on to finish.
  OnEvents = [&] {
    if (Events == 1) innerResult = Host->RunCommand("inner");
  };
  EXPECT_TRUE(Run("outer"));
  EXPECT_FALSE(innerResult);
  EXPECT_EQ(std::count(Messages.begin(), Messages.end(), "inner"), 0);
  EXPECT_EQ(Messages.at(1), "outer done");
}

// Per the expectations, WithVariables makes Demo known, WithClass provides MyStringList, and
// Procedure calls the procedure test in place of the main block.
TEST_F(ScriptHost, TheWindowsRunKinds) {
  EXPECT_TRUE(RunText("begin Writeln(Demo); end.", TScriptRunKind::WithVariables));
  EXPECT_EQ(Messages, (Strings{"Script is running.", "Demo 1.0", "Script finished, no errors."}));

  EXPECT_TRUE(RunText("begin MyStringList.Add('a'); MyStringList.Add('b'); Writeln(IntToStr(MyStringList.Count)); end.",
                      TScriptRunKind::WithClass));
  EXPECT_EQ(Messages.at(1), "2");

  EXPECT_TRUE(RunText("procedure test; begin Writeln('in test'); end; begin Writeln('main'); end.",
                      TScriptRunKind::Procedure));
  EXPECT_EQ(Messages, (Strings{"Script is running.", "in test", "Script finished, no errors."}));

  // Procedure kind on text with no procedure test fails before anything runs.
  EXPECT_FALSE(RunText("begin end.", TScriptRunKind::Procedure));
  EXPECT_NE(std::find(Messages.begin(), Messages.end(), "procedure test; not found!"), Messages.end());
  // Nothing runs then: no running message, no second error line.
  EXPECT_EQ(Messages, Strings{"procedure test; not found!"});

  // The window's run shows a compile error in the log, with its position.
  EXPECT_FALSE(RunText("begin\n  x := 1;\nend."));
  // A compile error under the default kind sends only the error line.
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0], Host->ErrorMessage());
  EXPECT_EQ(Host->Error().Pos.Line, 2);
}

TEST_F(ScriptHost, ReadlnAsksTheOperatorAndRandomStaysInRange) {
  std::vector<std::string> asked;
  // The operator's input is replaced: it records caption, prompt and the value Readln passes in,
  // then answers "typed" and confirms.
  Services().InputQuery = [&](std::string_view caption, std::string_view prompt, std::string& value) {
    asked.push_back(std::string(caption) + "|" + std::string(prompt) + "|" + value);
    value = "typed";
    return true;
  };
  // All 1000 draws of Random(7) must fall in 0..6; StrToFloat takes a comma or a dot as decimal
  // separator, so 2,5 plus 0.25 is written as 2.75.
  EXPECT_TRUE(RunText(R"(var s: string; i, r: Integer; bad: Boolean;
begin
  s := 'default';
  Readln(s);
  Writeln(s);
  bad := false;
  for i := 1 to 1000 do begin
    r := Random(7);
    if (r < 0) or (r > 6) then bad := true;
  end;
  if bad then Writeln('out of range') else Writeln('in range');
  Writeln(FloatToStr(StrToFloat('2,5') + StrToFloat('0.25')));
end.)"));
  // Readln asks with caption Demo and prompt "Readln:", offering the variable's current value as
  // default.
  EXPECT_EQ(asked, Strings{"Demo|Readln:|default"});
  EXPECT_EQ(Messages.at(1), "typed");
  EXPECT_EQ(Messages.at(2), "in range");
  EXPECT_EQ(Messages.at(3), "2.75");
  // A cancelled input leaves the variable as it was.
  Services().InputQuery = [](std::string_view, std::string_view, std::string&) { return false; };
  EXPECT_TRUE(RunText("var s: string; begin s := 'kept'; Readln(s); Writeln(s); end."));
  EXPECT_EQ(Messages.at(1), "kept");
}

// A record user publishing a property, as the processor publishes its sequence state.
class TPublishingUser : public TVXObjBasicUsr {
 public:
  // The one published property; it starts as Idle.
  std::string State = "Idle";
  // Only SequenceStateStr is published; all three methods refuse every other name.
  bool HasPublishedProp(std::string_view name) const override { return name == "SequenceStateStr"; }
  bool GetPublishedProp(std::string_view name, std::string& value) const override {
    if (name != "SequenceStateStr") return false;
    value = State;
    return true;
  }
  bool SetPublishedProp(std::string_view name, std::string_view value) override {
    // An empty value is refused and State stays as it was.
    if (name != "SequenceStateStr" || value.empty()) return false;
    State = value;
    return true;
  }
};

TEST_F(ScriptHost, RecordFieldsAndUserPropertiesByPath) {
  TVXFObj root;
  // Add("VXN") makes a child record whose path the script passes to ObjGetStr and ObjSetStr.
  TVXObj* channel = root.Add("VXN");
  channel->SetName("Left");
  Set(*channel, TVXNObj::Color, int32_t(255));
  TPublishingUser user;
  // SetVXObj attaches the user to the channel record, so a property the record lacks, such as
  // SequenceStateStr, is looked up in its users.
  user.SetVXObj(channel);
  const std::string path = channel->GetPath();

  EXPECT_TRUE(RunText("begin\n"
                      "  Writeln(ObjGetStr('" + path + "', 'Color'));\n"
                      "  if ObjSetStr('" + path + "', 'Color', '4096') then Writeln('set');\n"
                      "  Writeln(ObjGetStr('" + path + "', 'SequenceStateStr'));\n"
                      "  if ObjSetStr('" + path + "', 'SequenceStateStr', 'Running') then Writeln('state set');\n"
                      "  if not ObjSetStr('" + path + "', 'Color', 'not a number') then Writeln('refused');\n"
                      "  Writeln('[' + ObjGetStr('/VXN:Nowhere', 'Color') + ']');\n"
                      "  Writeln('[' + ObjGetStr('" + path + "', 'NoSuchProp') + ']');\n"
                      "end."));
  // A refused set, an unknown path and an unknown property each send a message and give false or
  // an empty string, yet the run still finishes with no error.
  EXPECT_EQ(Messages, (Strings{"Script is running.", "255", "set", "Idle", "state set",
                               "Failed to SetPropStr to " + path + " Color not a number", "refused",
                               "Obj with path /VXN:Nowhere not found.", "[]",
                               "Property with name NoSuchProp not found in object " + path + " or its users.", "[]",
                               "Script finished, no errors."}));
  // The script's ObjSetStr of '4096' reached the record's Color field.
  EXPECT_EQ(Get(*channel, TVXNObj::Color), 4096);
  EXPECT_EQ(user.State, "Running");
  // The user is detached before the test ends, so it leaves the record before either is destroyed.
  user.SetVXObj(nullptr);
}

// One device, alias "NUVR 2 detector" at address 5, with a single property GAIN whose stored value
// is 12.3.
constexpr const char* kDevices = R"({"devices":[
  {"id":"NUVR 2 detector","addr":5,"model":"generic","properties":[
    {"name":"GAIN","id":50,"type":"u2/.1","value":12.3}]}]})";

// A simulated network whose devices were detected into the network channel.
class ScriptDevices : public ScriptHost {
 protected:
  // Devices owns the simulated net, modules and channels; the raw pointers borrow from it and are
  // valid from SetUp until Close.
  TDetectedNetwork Devices;
  sim::TInProcessNet* Net = nullptr;
  TModules* Modules = nullptr;
  TChannels* Channels = nullptr;

  void SetUp() override {
    ScriptHost::SetUp();
    // Open builds the detected network from kDevices with its files under Dir/app.
    Devices.Open(kDevices, Dir / "app", 6);
    Net = Devices.Net.get();
    Modules = Devices.Modules.get();
    Channels = Devices.Channels.get();
  }
  // The host is destroyed before the network closes, the reverse of SetUp.
  void TearDown() override {
    ScriptHost::TearDown();
    Devices.Close();
  }
  // The default network channel, or nullptr when FindChannel does not find it.
  TChannel* Network() {
    TChannel* c = nullptr;
    return Channels->FindChannel(kVexnetDefaultChannel, c) ? c : nullptr;
  }
};

TEST_F(ScriptDevices, DevicePropertiesByAliasInTheContextChannel) {
  ASSERT_NE(Network(), nullptr);
  // SetContext selects the channel in which the device functions look up aliases.
  Host->SetContext(Network());
  TModule* m = nullptr;
  ASSERT_TRUE(Network()->ModuleByAlias("NUVR 2 detector", m));
  const std::string devPath = m->Record()->GetPath();

  EXPECT_TRUE(RunText(R"(const D = 'NUVR 2 detector';
begin
  Writeln(DevGetStr(D, 'GAIN'));
  Writeln(DevGetStrU(D, 'GAIN'));
  if DevSetStrU(D, 'GAIN', '45.6') then Writeln(DevGetStr(D, 'GAIN'));
  if DevSetStr(D, 'GAIN', '100') then Writeln(DevGetStrU(D, 'GAIN'));
  Writeln('[' + DevGetStr('Nobody', 'GAIN') + ']');
  Writeln('[' + DevGetStr(D, 'NOPROP') + ']');
  if not DevSetStr(D, 'NOPROP', '1') then Writeln('refused');
  Writeln(GetDevicePath(D));
  Writeln(GetCurPath('ActiveChannel'));
  Writeln('[' + GetCurPath('ActiveProgram') + ']');
  Writeln('[' + GetCurPath('Elsewhere') + ']');
end.)"));
  // DevGetStr gives the raw value and DevGetStrU the value in units: 12.3 reads raw as 123, 45.6
  // set in units reads raw as 456, and raw 100 reads back as 10.0; GetCurPath('ActiveChannel') is
  // the context channel's record path, ActiveProgram is empty without a message, and an unknown
  // alias gets one.
  EXPECT_EQ(Messages, (Strings{"Script is running.", "123", "12.3", "456", "10.0", "DeviceAlias not found: Nobody", "[]",
                               "DevGetStr - VXObjPropInfo not found: " + devPath + ".NOPROP,ValueInPC", "[]",
                               "VXObjPropInfo not found: " + devPath + ".NOPROP,ValueInPC", "refused", devPath,
                               Network()->VXObj()->GetPath(), "[]", "Unknown AVXObjAliasPath Elsewhere", "[]",
                               "Script finished, no errors."}));
}

// With no context channel every device function sends "No active channel found" and returns empty
// or nothing, yet the run ends with no error.
TEST_F(ScriptDevices, WithoutAChannelTheDeviceFunctionsSaySo) {
  Host->SetContext(nullptr);
  EXPECT_TRUE(RunText("begin Writeln('[' + DevGetStr('NUVR 2 detector', 'GAIN') + ']'); "
                      "Writeln('[' + GetCurPath('ActiveChannel') + ']'); PrgToDev('NUVR 2 detector', 'KPU'); end."));
  EXPECT_EQ(Messages, (Strings{"Script is running.", "No active channel found", "[]", "No active channel found", "[]",
                               "No active channel found", "Script finished, no errors."}));
}

TEST_F(ScriptDevices, TheHostForgetsAChannelThatGoesAway) {
  TChannel& extra = Channels->AddChannel("Temporary");
  Host->SetContext(&extra);
  EXPECT_EQ(Host->ContextChannel(), &extra);
  TVXObj* rec = extra.VXObj();
  TVXObj* owner = rec->Owner();
  // The loop finds the channel's record among its owner's children, extracts it and destroys it at
  // once.
  for (int i = 0; i < owner->Count(); ++i)
    if (owner->Child(i) == rec) owner->Extract(i).reset();  // the record goes: so does its companion
  // The host no longer points at the channel once the record is gone.
  EXPECT_EQ(Host->ContextChannel(), nullptr);
}

}  // namespace
}  // namespace elx::test
