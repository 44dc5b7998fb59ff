/*
 * Runs elx with its arguments and the standard streams, returning its status.
 */
#include <iostream>
#include <string>
#include <vector>

#include "tools/elx/Elx.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return elx::ElxMain(args, std::cout, std::cerr);
}
