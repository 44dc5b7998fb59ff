#include "core/Services.h"

#include <cstdio>

namespace elx {

TVXServices& Services() {
  static TVXServices services{
      nullptr,
      [](std::string_view line) { std::fprintf(stdout, "%.*s\n", int(line.size()), line.data()); },
      {}};
  return services;
}

void LogLine(std::string_view line) {
  if (Services().Log) Services().Log(line);
}

}  // namespace elx
