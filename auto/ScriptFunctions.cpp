/*
 * Gives scripts their SYSTEM functions: text output and input, the command line's tokens, number
 * conversion, record and user properties by path, and device properties by alias in the context
 * channel. RegisterScriptFunctions copies the host's context into a shared pointer that every
 * registered lambda captures, so the functions stay valid after the caller's context is gone.
 * Property calls go through FindPropTarget, which picks a record field first and otherwise the
 * first user publishing the name. Device calls go through a short-lived TDeviceAccess: channel,
 * then the module for the alias, then the property record's ValueInPC field. Most failures are
 * reported through the context's Message and give false or an empty string; only StrToFloat fails
 * the script call itself.
 */
#include "auto/ScriptFunctions.h"

#include "auto/VXScript.h"
#include "core/NumText.h"
#include "core/Services.h"
#include "core/VXFObj.h"
#include "core/VXObj.h"
#include "core/VXObjFields.h"
#include "core/VXObjUsr.h"
#include "net/Channels.h"
#include "net/Modules.h"

namespace elx {

namespace {

using TMessage = std::function<void(std::string_view)>;

// The target of a property access: a field of the record, else the first user publishing a
// property of that name.
struct TPropTarget {
  TVXObjField* Field = nullptr;
  TVXObjBasicUsr* User = nullptr;
};

// Fields take precedence over users: when the record has a field of that name, its users are never
// asked. On success exactly one of Field or User is set by this function's paths, and callers
// branch on Field.
bool FindPropTarget(std::string_view objPath, std::string_view propName, TPropTarget& target,
                    const TMessage& message) {
  TVXObj* rec = TVXFKeeper::Instance().FindObj(objPath);
  if (!rec) {
    message("Obj with path " + std::string(objPath) + " not found.");
    return false;
  }
  if (rec->FindField(propName, target.Field)) return true;
  // Clears whatever the failed FindField may have left in Field, since callers treat a non-null
  // Field as the target.
  target.Field = nullptr;
  // Users are scanned in index order and null slots are skipped; with two users publishing the
  // same name, only the lower index is ever reached.
  for (int i = 0; i < rec->UserCount(); ++i) {
    TVXObjBasicUsr* u = rec->User(i);
    if (u && u->HasPublishedProp(propName)) {
      target.User = u;
      return true;
    }
  }
  message("Property with name " + std::string(propName) + " not found in object " + std::string(objPath) +
          " or its users.");
  return false;
}

// Quotes a path element that holds characters of the path syntax.
std::string PathElement(std::string_view name) {
  // Example: "Gain" stays Gain, while "Ch 1.Gain" becomes "\"Ch 1.Gain\"", so FindObj takes it as
  // one element instead of a path.
  return name.find_first_of(". :=\"/") != std::string_view::npos ? "\"" + std::string(name) + "\"" : std::string(name);
}

// Device functions: the channel, the alias's device and its property record's ValueInPC.
struct TDeviceTarget {
  std::string DevicePath;
  TVXObjField* Field = nullptr;
};

// Built afresh for each script call around the shared context. Each step reports its own failure
// and the later steps stay silent, so one failed lookup gives one message: channel, alias or
// property.
class TDeviceAccess {
 public:
  explicit TDeviceAccess(const TScriptFunctionsContext& ctx) : FCtx(ctx) {}

  TChannel* Channel() const {
    // An unset Channel callback counts as no channel at all.
    TChannel* c = FCtx.Channel ? FCtx.Channel() : nullptr;
    if (!c) FCtx.Message("No active channel found");
    return c;
  }

  // The device record of an alias of the context channel; null with its message.
  TVXObj* Device(std::string_view alias) const {
    TChannel* c = Channel();
    if (!c) return nullptr;
    TModule* m = nullptr;
    // The alias fails alike when it is unknown, maps to a null module, or the module has no
    // record.
    if (!c->ModuleByAlias(std::string(alias), m) || !m || !m->Record()) {
      FCtx.Message("DeviceAlias not found: " + std::string(alias));
      return nullptr;
    }
    return m->Record();
  }

  // False with `notFound` + path when the property record or its field is missing.
  bool Target(std::string_view alias, std::string_view prop, TDeviceTarget& t, std::string_view notFound) const {
    TVXObj* dev = Device(alias);
    if (!dev) return false;
    t.DevicePath = dev->GetPath();
    TVXObj* propRec = nullptr;
    try {
      // FindObj may throw on a name it cannot parse; that counts as not found. A lookup that ends
      // on the device record itself is refused too, so only a separate property record's ValueInPC
      // is used.
      propRec = dev->FindObj(PathElement(prop));
    } catch (const std::exception&) {
      propRec = nullptr;
    }
    if (!propRec || propRec == dev || !propRec->FindField("ValueInPC", t.Field)) {
      // Example with prefix "VXObjPropInfo not found: " and property Gain: the message ends in
      // "<device path>.Gain,ValueInPC".
      FCtx.Message(std::string(notFound) + t.DevicePath + "." + std::string(prop) + "," + "ValueInPC");
      return false;
    }
    return true;
  }

 private:
  const TScriptFunctionsContext& FCtx;
};

}  // namespace

// Reads the field as text, or else asks the user found by FindPropTarget, whose own result becomes
// the return value. Any exception becomes a message and false.
bool ScriptGetProp(std::string_view objPath, std::string_view propName, std::string& value, const TMessage& message) {
  TPropTarget t;
  if (!FindPropTarget(objPath, propName, t, message)) return false;
  try {
    if (t.Field) {
      value = t.Field->GetAsString();
      return true;
    }
    return t.User->GetPublishedProp(propName, value);
  } catch (const std::exception& e) {
    message(e.what());
    return false;
  }
}

// A false result from the user or a general exception falls through to the common "Failed to
// SetPropStr" message, while EVXModException reports only its own text.
bool ScriptSetProp(std::string_view objPath, std::string_view propName, std::string_view value, const TMessage& message) {
  TPropTarget t;
  if (!FindPropTarget(objPath, propName, t, message)) return false;
  bool ok = false;
  try {
    if (t.Field) {
      t.Field->SetAsString(std::string(value));
      ok = true;
    } else {
      ok = t.User->SetPublishedProp(propName, value);
    }
  } catch (const EVXModException& e) {
    // A value the device cannot hold: the refusal says which and why.
    message(e.what());
    return false;
  } catch (const std::exception&) {
    ok = false;
  }
  if (!ok)
    message("Failed to SetPropStr to " + std::string(objPath) + " " + std::string(propName) + " " + std::string(value));
  return ok;
}

void RegisterScriptFunctions(pas::TPasEngine& engine, TScriptFunctionsContext ctx) {
  // The functions keep their own copy of the context.
  auto c = std::make_shared<TScriptFunctionsContext>(std::move(ctx));
  auto msg = [c](std::string_view m) { c->Message(m); };
  // Reads the command line anew on each call, so ParamCount and ParamStr always reflect the run's
  // current line.
  auto tokens = [c] { return ScriptCommandTokens(c->CommandLine()); };

  // Without an Output callback the script's text goes to Message.
  engine.AddFunction("procedure Writeln(s: string)", [c](pas::TPasCall& call) {
    if (c->Output)
      c->Output(call.Str(0));
    else
      c->Message(call.Str(0));
  });
  // The variable's current text is the input's default; when no InputQuery service exists or it
  // returns false, the variable stays unchanged.
  engine.AddFunction("procedure Readln(var s: string)", [](pas::TPasCall& call) {
    std::string value = call.Str(0);
    const auto& input = Services().InputQuery;
    if (input && input("Demo", "Readln:", value)) call.SetStr(0, value);
  });
  engine.AddFunction("function Random(I: Longint): Longint",
                     [c](pas::TPasCall& call) { call.ResultInt(c->Random(call.Int(0))); });
  engine.AddFunction("function ParamCount: integer", [tokens](pas::TPasCall& call) {
    const auto t = tokens();
    // Token 0 is the script, so "Run a b" gives 3 tokens and ParamCount 2; an empty line gives 0,
    // not -1.
    call.ResultInt(t.empty() ? 0 : int64_t(t.size()) - 1);
  });
  engine.AddFunction("function ParamStr(i: integer): string", [tokens](pas::TPasCall& call) {
    const auto t = tokens();
    const int64_t i = call.Int(0);
    // ParamStr(0) is the script token; negative or too large indexes give an empty string.
    call.ResultStr(i >= 0 && i < int64_t(t.size()) ? t[size_t(i)] : std::string());
  });
  engine.AddFunction("function StrToFloat(s: string): extended", [](pas::TPasCall& call) {
    double v = 0;
    if (!TryStrToFloat(call.Str(0), v)) {
      // Fails the call with a conversion error and returns without a result.
      call.Fail("'" + call.Str(0) + "' is not a valid floating point value", pas::TPasError::ConversionError);
      return;
    }
    call.ResultFloat(v);
  });
  engine.AddFunction("function TransformExtendedToString(E: Extended): string;",
                     [](pas::TPasCall& call) { call.ResultStr(FloatToStr(call.Float(0))); });
  engine.AddFunction("function ImportTest(S1:string;s2:Longint;s3:Byte;s4:Word;var s5:string):string;",
                     [](pas::TPasCall& call) {
                       // Example: ('x', 1, 2, 3, s) returns "x 1 2 3 - OK!" and sets s to "x 1 2 3
                       // - OK! - OK2!".
                       const std::string r = call.Str(0) + " " + std::to_string(call.Int(1)) + " " +
                                             std::to_string(call.Int(2)) + " " + std::to_string(call.Int(3)) +
                                             " - OK!";
                       call.SetStr(4, r + " - OK2!");
                       call.ResultStr(r);
                     });

  engine.AddFunction("function ObjSetStr(AObjPath: string; APropName: string; AValue: string): boolean",
                     [msg](pas::TPasCall& call) { call.ResultBool(ScriptSetProp(call.Str(0), call.Str(1), call.Str(2), msg)); });
  engine.AddFunction("function ObjGetStr(AObjPath: string; APropName: string): string", [msg](pas::TPasCall& call) {
    std::string v;
    // On failure the message has already gone out and the script receives an empty string.
    call.ResultStr(ScriptGetProp(call.Str(0), call.Str(1), v, msg) ? v : std::string());
  });

  // Device properties: raw values, or (the ...U forms) display texts in the field's units.
  auto devSet = [c](pas::TPasCall& call, bool display) {
    TDeviceTarget t;
    const std::string alias = call.Str(0), prop = call.Str(1), value = call.Str(2);
    // Lookup failure already sent its message; the script receives false.
    if (!TDeviceAccess(*c).Target(alias, prop, t, "VXObjPropInfo not found: ")) {
      call.ResultBool(false);
      return;
    }
    try {
      if (display)
        t.Field->SetText(value);
      else
        t.Field->SetAsString(value);
      call.ResultBool(true);
    } catch (const EVXModException& e) {
      // A value the device cannot hold: refused (nothing sent), and the refusal says why.
      c->Message(e.what());
      call.ResultBool(false);
    } catch (const std::exception&) {
      c->Message("DeviceSetStr failed to ClassSetPropStr " + alias + " " + prop + " " + value);
      call.ResultBool(false);
    }
  };
  // Same lookup as devSet but with a "DevGetStr - " prefix; any exception gives the message and an
  // empty string.
  auto devGet = [c](pas::TPasCall& call, bool display) {
    TDeviceTarget t;
    if (!TDeviceAccess(*c).Target(call.Str(0), call.Str(1), t, "DevGetStr - VXObjPropInfo not found: ")) {
      call.ResultStr({});
      return;
    }
    try {
      call.ResultStr(display ? t.Field->GetText() : t.Field->GetAsString());
    } catch (const std::exception& e) {
      c->Message(e.what());
      call.ResultStr({});
    }
  };
  engine.AddFunction("function DevSetStr(ADeviceAlias: string; ADeviceProp: string; AValue: string): boolean",
                     [devSet](pas::TPasCall& call) { devSet(call, false); });
  engine.AddFunction("function DevGetStr(ADeviceAlias: string; ADeviceProp: string): string",
                     [devGet](pas::TPasCall& call) { devGet(call, false); });
  engine.AddFunction("function DevSetStrU(ADeviceAlias: string; ADeviceProp: string; AValue: string): boolean",
                     [devSet](pas::TPasCall& call) { devSet(call, true); });
  engine.AddFunction("function DevGetStrU(ADeviceAlias: string; ADeviceProp: string): string",
                     [devGet](pas::TPasCall& call) { devGet(call, true); });

  engine.AddFunction("function GetCurPath(AObjAliasPath: string): string", [c](pas::TPasCall& call) {
    const std::string alias = call.Str(0);
    // Empty when there is no channel (with "No active channel found") or when the channel has no
    // record (silently).
    if (alias == "ActiveChannel") {
      TChannel* ch = TDeviceAccess(*c).Channel();
      call.ResultStr(ch && ch->VXObj() ? ch->VXObj()->GetPath() : std::string());
      return;
    }
    // The sequence's objects belong to a processor context; none is offered yet.
    static constexpr std::string_view kProcessorAliases[] = {"ActiveSequence", "ActiveSampleHead", "ActiveSampleData",
                                                             "NextSampleHead", "ActiveProgram"};
    // These known aliases answer empty without a message; any other name is reported as unknown.
    for (std::string_view a : kProcessorAliases)
      if (alias == a) {
        call.ResultStr({});
        return;
      }
    c->Message("Unknown AVXObjAliasPath " + alias);
    call.ResultStr({});
  });
  engine.AddFunction("function GetDevicePath(ADeviceAlias: string): string", [c](pas::TPasCall& call) {
    TVXObj* dev = TDeviceAccess(*c).Device(call.Str(0));
    call.ResultStr(dev ? dev->GetPath() : std::string());
  });
  // Both arguments are ignored. With no channel, Channel() has already said "No active channel
  // found", so only one of the two messages ever appears.
  engine.AddFunction("procedure PrgToDev(ADeviceAlias: string; AParam: string)", [c](pas::TPasCall&) {
    // Downloads need a processor or a sequence-program context.
    if (TDeviceAccess(*c).Channel()) c->Message("No sequence program found");
  });
}

}  // namespace elx
