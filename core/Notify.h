#pragma once
// Notification codes exchanged between records, their users and the main window.

namespace elx {

enum : int {
  vxnRegister = 7300,
  vxnUnregister = 7301,
  vxnCanDelete = 7302,
  vxnChanged = 7303,
  vxnDestroyed = 7304,
  vxnBeforeEdit = 7305,
  vxnEditFormOK = 7306,
  vxnAccepted = 7307,
  vxnIsEditorOpen = 7308,
  vxnIsBrowserOpen = 7309,
  vxnEditedInBrowser = 7311,
  vxnValuesSource = 7312,
  vxnTrigger = 7313,
  vxnValueSet = 7314,
  vxnFolderBrowsed = 7315,
  vxnFileBrowsed = 7316,
  vxnMenuBuilt = 7317,
  vxnGridDestroyed = 7318,
  vxnFileNameChanged = 7319,
  vxnGridCreated = 7320,
  vxnDiscarded = 7321,
  vxnCloseViewers = 7322,
  vxnBeforeMenu = 7323,
  vxnBrowserActivated = 7324,
  vxnBrowserDeactivated = 7325,
  vxnSorted = 7326,
  vxnLocked = 7327,
  vxnUnlocked = 7328,
  vxnCurrentChanged = 7329,
  vxnSelectionChanged = 7330,
  vxnBeforeDelete = 7331,
  vxnRowDeleted = 7332,
  vxnBeforeAdd = 7333,
  vxnAdded = 7334,
  vxnFieldEdited = 7335,
  vxnChildrenDeleted = 7336,
  vxnFieldResolve = 7337,
  vxnBeforeSaveAs = 7338,
  vxnAutoNumber = 7340,
  vxnAllowChange = 7341,
};

// Anything that sends a notification: a record, a field object, a form.
class TVXSender {
 public:
  virtual ~TVXSender() = default;
};

}  // namespace elx
