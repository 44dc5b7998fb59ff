/*
 * Prints over CUPS and keeps the program's printer in a function-local static that is created on
 * first use. A print resolves the printer name, checks that the destination exists, creates a job
 * and sends the text as one raw document. A failure after the job exists cancels the job before
 * EPrintJob is thrown.
 */
#include "app/RawPrint.h"

#include <cups/cups.h>

#include "core/UiThread.h"

namespace elx {

namespace {

class TCupsPrinter : public IRawPrinter {
 public:
  void PrintRaw(const std::string& printer, const std::string& document, const std::string& text) override {
    std::string name = printer;
    if (name.empty()) {
      const char* def = cupsGetDefault();
      if (!def || !*def) throw EPrinterNotAvailable("No default printer found.");
      name = def;
    }
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.c_str(), nullptr);
    if (!dest) throw EPrinterNotAvailable("The printer \"" + name + "\" is not available.");
    // The destination is looked up only to check that it exists and is freed at once; the job is
    // addressed by name.
    cupsFreeDests(1, dest);
    const auto failed = [&] { return EPrintJob("Error printing the document \"" + document + "\"."); };
    const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, name.c_str(), document.c_str(), 0, nullptr);
    if (job == 0) throw failed();
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, name.c_str(), job, document.c_str(), CUPS_FORMAT_RAW, 1) !=
        HTTP_STATUS_CONTINUE) {
      cupsCancelJob2(CUPS_HTTP_DEFAULT, name.c_str(), job, 0);
      throw failed();
    }
    // An empty text sends nothing and counts as written; the document is finished even after a
    // failed write, and then the job is cancelled.
    const bool written = text.empty() || cupsWriteRequestData(CUPS_HTTP_DEFAULT, text.data(), text.size()) ==
                                             HTTP_STATUS_CONTINUE;
    const bool finished = cupsFinishDocument(CUPS_HTTP_DEFAULT, name.c_str()) == IPP_STATUS_OK;
    if (!written || !finished) {
      cupsCancelJob2(CUPS_HTTP_DEFAULT, name.c_str(), job, 0);
      throw failed();
    }
  }
};

std::unique_ptr<IRawPrinter>& Current() {
  static std::unique_ptr<IRawPrinter> printer;
  return printer;
}

}  // namespace

std::unique_ptr<IRawPrinter> MakeSystemRawPrinter() { return std::make_unique<TCupsPrinter>(); }

IRawPrinter& RawPrinter() {
  AssertUiThread();
  auto& p = Current();
  if (!p) p = MakeSystemRawPrinter();
  return *p;
}

void SetRawPrinter(std::unique_ptr<IRawPrinter> printer) {
  AssertUiThread();
  Current() = std::move(printer);
}

}  // namespace elx
