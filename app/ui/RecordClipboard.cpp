/*
 * Copies the selected children through the root's binary block and puts it on the clipboard
 * together with a Unicode text form, in one QMimeData. Paste reads only the binary form back.
 */
#include "app/ui/RecordClipboard.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

#include "app/ui/RecordText.h"
#include "core/VXFObj.h"

namespace elx {

bool CopyRecords(TVXFObj& root, TVXObj& record) {
  std::vector<uint8_t> block;
  std::string text;
  // Nothing selected counts as success and leaves the clipboard unchanged.
  if (record.CountWithFlags(rfSelected) == 0) return true;
  if (!root.CopyToClipboard(record, block, text)) return false;
  // The clipboard takes ownership of this object through setMimeData.
  auto* data = new QMimeData;
  data->setData(kRecordMimeType, QByteArray(reinterpret_cast<const char*>(block.data()), qsizetype(block.size())));
  // The record fields hold Windows-1252 bytes; the block's text ends with a zero byte.
  if (!text.empty() && text.back() == '\0') text.pop_back();
  data->setText(FromRecordText(text));
  QApplication::clipboard()->setMimeData(data);
  return true;
}

bool PasteRecords(TVXFObj& root, TVXObj& record) {
  const QMimeData* data = QApplication::clipboard()->mimeData();
  // Text-only clipboard content is never pasted as records.
  if (!data || !data->hasFormat(kRecordMimeType)) return false;
  const QByteArray bytes = data->data(kRecordMimeType);
  const std::vector<uint8_t> block(bytes.begin(), bytes.end());
  return root.PasteFromClipboard(record, block);
}

bool ClipboardHasRecords() {
  const QMimeData* data = QApplication::clipboard()->mimeData();
  return data && data->hasFormat(kRecordMimeType);
}

}  // namespace elx
