#include "tools/elx/Integrate.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <ostream>

#include "chromatogram/Spectrum.h"
#include "core/NumText.h"
#include "core/Services.h"

namespace elx {

namespace {

std::string CsvField(const std::string& s) {
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string q = "\"";
  for (char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

std::string Num(double v) { return FloatToStr(float(v)); }

}  // namespace

bool IntegrateDocument(TAcqData& doc, TSpectrum& spectrum, std::string& quantError) {
  try {
    spectrum.AutodetectPeaks();
    TVXMObj& m = doc.Method();
    const bool calibrated = Get(m, TVXMObj::UseCalibrationFile) || Get(m, TVXMObj::UseInternalStandard) ||
                            Get(doc.Sample(), TVXAObj::CalibrationStandard);
    if (calibrated && !Get(m, TVXMObj::CalcAmounts)) spectrum.CalcAmounts();
    return calibrated || Get(m, TVXMObj::CalcAmounts);
  } catch (const ESpectrum& e) {
    quantError = e.what();
    return false;
  }
}

int ElxIntegrate(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string file, method;
  bool csv = false, timing = false;
  int repeat = 1;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--csv")
      csv = true;
    else if (args[i] == "--timing")
      timing = true;
    else if (args[i] == "--repeat" && i + 1 < args.size())
      repeat = std::max(1, std::atoi(args[++i].c_str()));  // benchmarks: best of several runs
    else if (args[i] == "--method" && i + 1 < args.size())
      method = args[++i];
    else if (!args[i].starts_with("--") && file.empty())
      file = args[i];
    else
      throw std::invalid_argument("integrate: unexpected argument " + args[i]);
  }
  if (file.empty()) throw std::invalid_argument("integrate: no file given");

  // Opened read-only: a report never changes the file it reads.
  TAcqData doc(file, TDataFile::dmReadOnly);
  // A method file without a method is an error; the document has told the operator so.
  if (!method.empty() && !doc.LoadMethod(method)) return 1;
  TSpectrum spectrum(&doc);

  std::string quantError;
  bool quantitated = false;
  double ms = 0;
  for (int run = 0; run < repeat; ++run) {
    quantError.clear();
    const auto start = std::chrono::steady_clock::now();
    quantitated = IntegrateDocument(doc, spectrum, quantError);
    const double t = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    ms = run == 0 ? t : std::min(ms, t);
  }

  const bool amounts = spectrum.AmountsValid() && quantError.empty();
  if (csv) out << "line,peak,name,time_s,height,area,area_pct,amount\n";
  else {
    char head[160];
    std::snprintf(head, sizeof head, "%-12s %4s  %-20s %10s %12s %14s %8s %12s\n", "line", "peak", "name", "time [s]",
                  "height", "area", "area %", "amount");
    out << head;
  }
  TVXObj& peaks = doc.Peaks();
  for (int line = 0; line < doc.LineCount(); ++line) {
    const std::string lineName = doc.LineName(line);
    int n = 0;
    for (int i = 0; i < peaks.Count(); ++i) {
      TVXObj& p = *peaks.Child(i);
      if (p.RecID() != VXPRID || !spectrum.LineMatches(Get(p, TVXPRObj::DataName), lineName)) continue;
      if (Get(p, TVXPRObj::DataName) == "*") continue;
      ++n;
      const std::string amount = amounts ? Num(Get(p, TVXPRObj::Amount)) : std::string();
      if (csv) {
        out << CsvField(lineName) << ',' << n << ',' << CsvField(Get(p, TVXPRObj::PeakName)) << ','
            << Num(Get(p, TVXPRObj::X)) << ',' << Num(Get(p, TVXPRObj::Height)) << ',' << Num(Get(p, TVXPRObj::AreaSize))
            << ',' << Num(Get(p, TVXPRObj::Ratio) * 100.0) << ',' << amount << '\n';
      } else {
        char row[256];
        std::snprintf(row, sizeof row, "%-12s %4d  %-20s %10.3f %12.6g %14.6g %8.3f %12s\n", lineName.c_str(), n,
                      Get(p, TVXPRObj::PeakName).c_str(), double(Get(p, TVXPRObj::X)), double(Get(p, TVXPRObj::Height)),
                      double(Get(p, TVXPRObj::AreaSize)), double(Get(p, TVXPRObj::Ratio)) * 100.0, amount.c_str());
        out << row;
      }
    }
  }
  if (timing) err << "processing_ms=" << ms << "\n";
  // A quantitation that ran and could not compute the amounts fails the command after the
  // table. A raised error is shown as the desktop program shows it, in an error box; a missing
  // calibration file has been reported by the quantitation itself.
  if (!quantError.empty()) {
    Ask(TPromptKind::Error, quantError);
    return 1;
  }
  if (quantitated && !spectrum.AmountsValid()) return 1;
  return 0;
}

}  // namespace elx
