#pragma once
// Document-level operations on any record of an open file: opening its editor or browser, the
// window caption, and what happens before a document window closes (save, save as, discard,
// revert). The windows themselves come from the application (core/DocumentWindows.h).
#include <cstdint>
#include <string>

#include "core/DocumentWindows.h"

namespace elx {

class TVXObj;

// Opens the record's editor (modal or not); fails 4010 when the record has no root.
int EditObj(TVXObj& rec, bool modal);
// Modal when the record has flag 0x40.
int Edit(TVXObj& rec);
int EditModal(TVXObj& rec);
int Browse(TVXObj& rec);
// The caption of a window on the record: owners' captions and the root's file name.
std::string WindowCaption(TVXObj& rec);

// Asked before a document window closes; false keeps it open.
bool CanClose(TVXObj& rec, TViewKind view = TViewKind::None);
bool Save(TVXObj& rec);
bool SaveAs(TVXObj& rec);
void Revert(TVXObj& rec);

// A new document's name: empty or carrying "NONAME" (upper-case comparison) until it is saved
// under a name of its own.
bool IsUnnamedFile(const std::string& fileName);
// The text of a failure about a file, naming the file: `what` as it is when it names the file
// already, else the file name, ": " and `what`.
std::string FileErrorText(const std::string& fileName, const std::string& what);

// The application notification to the main window (7305, 7306, 7307, 7311); 0 when the
// application installed no windows.
intptr_t MainWindowNotify(int code, TVXSender* sender);

}  // namespace elx
