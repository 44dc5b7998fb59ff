#pragma once
// The serial line of an acquisition (a detector that sends on its own, or a plug-in's line):
// 9600 baud, 8 data bits, no parity, 1 stop bit, no flow control, DTR on, RTS off.
#include <memory>

#include "chromatogram/acq/AcqInfo.h"

namespace elx {

class TSerialPort;

class TAcqSerialPort : public IAcqSerialPort {
 public:
  TAcqSerialPort();
  ~TAcqSerialPort() override;
  bool Open(const std::string& name) override;
  void Close() override;
  bool IsOpen() const override;
  size_t Read(uint8_t* buf, size_t max) override;
  void Write(const uint8_t* data, size_t n) override;
  void SetOnReceive(std::function<void()> handler) override;

 private:
  std::unique_ptr<TSerialPort> FPort;
};

}  // namespace elx
