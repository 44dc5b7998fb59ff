/*
 * Builds the framework's two failure classes. EVXObj formats a tag, a number and detail into one
 * message, or takes a message as given, and keeps the number for Code(). EVXObjUsr prefixes its
 * message with a fixed name and the number.
 */
#include "core/EVXObj.h"

namespace elx {

// The message reads "TAG CODE detail". For EmptyRec the tag is replaced by "id:None", so code 4002
// with detail "x" gives "id:None 4002 x".
static std::string Format(TRecID tag, int code, const std::string& detail) {
  std::string t = code == int(TVXObjError::EmptyRec) ? std::string("id:None") : RecIDToPrintable(tag);
  return t + " " + std::to_string(code) + " " + detail;
}

EVXObj::EVXObj(TRecID tag, int code, const std::string& detail)
    : std::runtime_error(Format(tag, code, detail)), FCode(code) {}

EVXObj::EVXObj(TRecID tag, TVXObjError code, const std::string& detail) : EVXObj(tag, int(code), detail) {}

EVXObj::EVXObj(const std::string& message, int code) : std::runtime_error(message), FCode(code) {}

EVXObj::EVXObj(const std::string& message, TVXObjError code) : EVXObj(message, int(code)) {}

EVXObjUsr::EVXObjUsr(int code, const std::string& message)
    : std::runtime_error("TVXObj(Basic)Usr " + std::to_string(code) + " " + message), FCode(code) {}

EVXObjUsr::EVXObjUsr(TVXObjUsrError code, const std::string& message) : EVXObjUsr(int(code), message) {}

}  // namespace elx
