#pragma once
// A serial line: opened with its settings, read when bytes arrive, written. Knows nothing of what
// travels on it.
#include <QObject>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QSerialPort;

namespace elx {

enum class TSerialParity { None, Even, Odd };
enum class TSerialFlow { None, Hardware, Software };

struct TSerialSettings {
  int Baud = 9600;
  int DataBits = 8;
  TSerialParity Parity = TSerialParity::None;
  int StopBits = 1;
  TSerialFlow Flow = TSerialFlow::None;
  bool Dtr = true;
  bool Rts = false;
  int ReadBuffer = 4096;  // bytes kept for reading at most
  int WriteTimeoutMs = 1000;
};

class TSerialPort : public QObject {
  Q_OBJECT

 public:
  TSerialPort();
  ~TSerialPort() override;

  // The port's name ("ttyS0" or a full device path); false when it cannot be opened (Error()).
  bool Open(const std::string& name, const TSerialSettings& settings);
  void Close();
  bool IsOpen() const;
  std::string Error() const;
  // Up to `max` received bytes; 0 when none wait.
  size_t Read(uint8_t* buf, size_t max);
  // Writes and waits up to the write timeout for the bytes to go out; false when they did not.
  bool Write(const uint8_t* data, size_t n);
  // Called on the user-interface thread whenever bytes arrive.
  void SetOnReceive(std::function<void()> handler) { FOnReceive = std::move(handler); }

 private:
  std::unique_ptr<QSerialPort> FPort;
  TSerialSettings FSettings;
  std::function<void()> FOnReceive;
};

}  // namespace elx
