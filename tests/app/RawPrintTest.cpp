// Raw printing through the system's printing service, where no printer is set up.
#include <gtest/gtest.h>

#include <cups/cups.h>

#include <cstdlib>

#include "app/RawPrint.h"

namespace elx {
namespace {

// Expects EPrinterNotAvailable naming the printer when the queue name is unknown, and a different
// message for an empty name when the printing service has no default. The second half is skipped
// on a machine whose service reports a default destination.
TEST(RawPrint, WithoutAPrinterTheOperatorIsToldWhich) {
  auto printer = MakeSystemRawPrinter();
  try {
    printer->PrintRaw("NoSuchPrinter-elx", "Environmental Variables", "text");
    ADD_FAILURE() << "printed";
  } catch (const EPrinterNotAvailable& e) {
    EXPECT_STREQ(e.what(), "The printer \"NoSuchPrinter-elx\" is not available.");
  }
  if (const char* def = cupsGetDefault(); def && *def) GTEST_SKIP() << "this machine has a default printer: " << def;
  try {
    printer->PrintRaw("", "Environmental Variables", "text");
    ADD_FAILURE() << "printed";
  } catch (const EPrinterNotAvailable& e) {
    EXPECT_STREQ(e.what(), "No default printer found.");
  }
}

}  // namespace
}  // namespace elx
