#pragma once
#include <stdexcept>
#include <string>

#include "core/RecID.h"

namespace elx {

// The codes of the record framework's failures. The numbers travel in messages that operators
// report, so they never change.
enum class TVXObjError : int {
  NoFileName = 4001,             // load or save without a file name given or known
  EmptyRec = 4002,               // the record has no buffer
  InvalidRecID = 4003,           // the registry has no class for a tag
  InvalidRecSize = 4004,         // buffer smaller than needed
  NegativeRecSize = 4005,        // a negative record size was asked for
  LeafHasNoTrailingPart = 4006,  // child added to, or data length set on, a leaf
  NotADataRecord = 4007,         // data stream requested from a record that has none
  ChildUnreadable = 4009,        // a child record inside a container could not be read
  NoRootOwner = 4010,            // no suitable root owner
  NoOwnerOrRegistry = 4011,      // "../" above the top, or the base class asked to create
  MustHaveOwner = 4012,          // a root created with a tag that is not a root's
  BrowseOnlyByRoot = 4014,       // the base class asked to browse
  EditOnlyByRoot = 4015,         // the base class asked to edit
  ExternalDataWithoutName = 4016,  // external data file without a short-string name
  InvalidTextFormat = 4017,      // a line of the text form is not what it must be
  UnregisteredUser = 4018,       // unregistering a user that is not registered
  UnknownField = 4019,           // no field of that name
  UnlockWithoutLock = 4021,      // update unlock without a lock
  WrongValuesSourceClass = 4022,  // values source of the wrong class
  WrongValuesSourceTag = 4023,   // values source of the wrong tag
  NoValuesSource = 4024,         // the field has no values-source option
  ValuesSourceNotFound = 4025,   // no values source found
  TextValueUnreadable = 4026,    // text form: the value to continue cannot be read
  TextValueRejected = 4027,      // text form: no such field, or the value cannot be set
  InvalidSortColumn = 4028,      // sort column below -1
  CompareWithoutOwner = 4029,    // field comparison of a record without owner
  UsersStillRegistered = 4030,   // destroyed while users are registered
  WrongFieldKind = 4031,         // typed access to a field of another kind
  MisplacedQuote = 4032,         // a path element with a quote not at its start, or unclosed
  TextAfterQuote = 4033,         // a quoted path element followed by more than "."
  ReportDirMissing = 4035,       // report template directory missing
  CalcLinkFieldMissing = 4037,   // calculated field: the link field is not a stored field
  CalcSourceFieldMissing = 4038,  // calculated field: no source field named
  CalcLinkNotSource = 4039,      // calculated field: the link field has no values source
  NoStaticEntry = 4040,          // field descriptor without static entry
  RootInsideRecord = 4042,       // a VXF record found inside a record that is not a root
  TooManyRecords = 8004,         // auto-number above the maximum
};

// Failure of the record framework: "TAG CODE detail".
class EVXObj : public std::runtime_error {
 public:
  EVXObj(TRecID tag, TVXObjError code, const std::string& detail);
  EVXObj(TRecID tag, int code, const std::string& detail);
  // A message of its own, without tag and code (safe save, loader limits).
  explicit EVXObj(const std::string& message, int code = 0);
  EVXObj(const std::string& message, TVXObjError code);
  int Code() const { return FCode; }

 private:
  int FCode;
};

// The codes of the record users' failures (numbers fixed like those above).
enum class TVXObjUsrError : int {
  InconsistentInit = 8001,  // construction with a record, parent and tag that do not fit together
  FileNotCreated = 8003,    // the operator declined to create a missing file
  NoChildUsrClass = 8005,   // a child user asked for by a user that has no class of child users
};

// Failure raised by record users: "TVXObj(Basic)Usr CODE message".
class EVXObjUsr : public std::runtime_error {
 public:
  EVXObjUsr(int code, const std::string& message);
  EVXObjUsr(TVXObjUsrError code, const std::string& message);
  int Code() const { return FCode; }

 private:
  int FCode;
};

// A number or date text that cannot be read.
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace elx
