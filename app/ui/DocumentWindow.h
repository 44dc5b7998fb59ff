#pragma once
// A child window of the main window that shows a document stored in a file: the main window's
// "&Save" and "Save &As..." (menu, tool bar and keys) act on the active one.
#include <string>

namespace elx {

class IDocumentWindow {
 public:
  virtual ~IDocumentWindow() = default;
  // The file the document is stored in (a new document's name carries "NONAME").
  virtual std::string DocumentFileName() const = 0;
  // "&Save" has to ask for a name first: the document was never saved under a name of its own,
  // or it was opened read-only.
  virtual bool DocumentNeedsName() const = 0;
  virtual bool DocumentModified() const = 0;
  // The kinds the document can be saved as, for the save dialog: pairs of description and
  // pattern, all separated by "|" ("Calibration File (*.VXC)|*.VXC").
  virtual std::string SaveFilter() const = 0;
  // Saves the document under `fileName` (its extension chooses the form); the window shows the
  // new name. A failure throws and leaves the document as it was.
  virtual void SaveDocument(const std::string& fileName) = 0;
};

}  // namespace elx
