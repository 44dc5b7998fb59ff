#pragma once
// Raw printing: a text sent to a printer as it is, as one job, so that line printers and printers
// with a text mode print it unformatted. The printer is reached through an interface that tests
// replace.
#include <memory>
#include <stdexcept>
#include <string>

namespace elx {

// No default printer, or the named one is not available.
class EPrinterNotAvailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// The job failed (nothing or not everything was written).
class EPrintJob : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class IRawPrinter {
 public:
  virtual ~IRawPrinter() = default;
  // Prints `text` as one raw job named `document` on `printer` (the default printer when empty).
  // Throws EPrinterNotAvailable "No default printer found." or "The printer "NAME" is not
  // available.", or EPrintJob "Error printing the document "NAME"." after undoing what was begun.
  virtual void PrintRaw(const std::string& printer, const std::string& document, const std::string& text) = 0;
};

// The system's printing service (CUPS).
std::unique_ptr<IRawPrinter> MakeSystemRawPrinter();

// The printer the text windows use: the system's, unless one was set (tests).
IRawPrinter& RawPrinter();
// Replaces it; null puts the system's back. Only the user-interface thread may call these.
void SetRawPrinter(std::unique_ptr<IRawPrinter> printer);

}  // namespace elx
