#pragma once
// Records on the system clipboard: the selected children of a record as a binary record stream in
// the format "VXObjFormat" (a 32-bit byte count, then the stream), with their browse fields as
// plain text beside it, so that other programs get a readable table.
#include <QString>

namespace elx {

class TVXFObj;
class TVXObj;

// The clipboard format's name as a MIME type of its own.
inline const QString kRecordMimeType = QStringLiteral("application/x-elutrix-vxobjformat");

// Puts the selected children of `record` on the clipboard; true when there was nothing to copy
// or both forms were placed.
bool CopyRecords(TVXFObj& root, TVXObj& record);
// Adds the records on the clipboard to `record` (those it may hold); false when the clipboard
// holds no records or a damaged block.
bool PasteRecords(TVXFObj& root, TVXObj& record);
bool ClipboardHasRecords();

}  // namespace elx
