#include "chromatogram/ui/AcqSerialPort.h"

#include "core/Services.h"
#include "platform/serial/SerialPort.h"

namespace elx {

TAcqSerialPort::TAcqSerialPort() : FPort(std::make_unique<TSerialPort>()) {}
TAcqSerialPort::~TAcqSerialPort() = default;

bool TAcqSerialPort::Open(const std::string& name) {
  TSerialSettings s;  // 9600 8N1, no flow control, DTR on, RTS off, 4096-byte read buffer
  // A bare name ("ttyS0") is a device of /dev.
  const std::string path = name.find('/') == std::string::npos && !name.empty() ? "/dev/" + name : name;
  if (FPort->Open(path, s)) return true;
  LogLine("ERR: Acquisition port " + path + ": " + FPort->Error());
  return false;
}

void TAcqSerialPort::Close() { FPort->Close(); }
bool TAcqSerialPort::IsOpen() const { return FPort->IsOpen(); }
size_t TAcqSerialPort::Read(uint8_t* buf, size_t max) { return FPort->Read(buf, max); }

void TAcqSerialPort::Write(const uint8_t* data, size_t n) {
  if (!FPort->Write(data, n)) LogLine("ERR: Acquisition port: bytes not written");
}

void TAcqSerialPort::SetOnReceive(std::function<void()> handler) { FPort->SetOnReceive(std::move(handler)); }

}  // namespace elx
