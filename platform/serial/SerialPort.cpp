/*
 * Drives a serial line through a QSerialPort the object owns. Open closes any earlier connection,
 * keeps a copy of the settings and maps them onto the port's options before opening it read-write;
 * only then does it set the DTR and RTS lines. Arriving bytes call the receive handler, which can
 * pull them with Read. Write blocks for at most the stored write timeout.
 */
#include "platform/serial/SerialPort.h"

#include <QSerialPort>

namespace elx {

TSerialPort::TSerialPort() : FPort(std::make_unique<QSerialPort>()) {
  connect(FPort.get(), &QSerialPort::readyRead, this, [this] {
    if (FOnReceive) FOnReceive();
  });
}

TSerialPort::~TSerialPort() { Close(); }

bool TSerialPort::Open(const std::string& name, const TSerialSettings& s) {
  Close();
  FSettings = s;
  FPort->setPortName(QString::fromStdString(name));
  FPort->setBaudRate(s.Baud);
  // Any data-bit count other than 5, 6 or 7 becomes 8.
  FPort->setDataBits(s.DataBits == 5   ? QSerialPort::Data5
                     : s.DataBits == 6 ? QSerialPort::Data6
                     : s.DataBits == 7 ? QSerialPort::Data7
                                       : QSerialPort::Data8);
  FPort->setParity(s.Parity == TSerialParity::Even  ? QSerialPort::EvenParity
                   : s.Parity == TSerialParity::Odd ? QSerialPort::OddParity
                                                    : QSerialPort::NoParity);
  // Any stop-bit count other than 2 gives one stop bit.
  FPort->setStopBits(s.StopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop);
  FPort->setFlowControl(s.Flow == TSerialFlow::Hardware   ? QSerialPort::HardwareControl
                        : s.Flow == TSerialFlow::Software ? QSerialPort::SoftwareControl
                                                          : QSerialPort::NoFlowControl);
  FPort->setReadBufferSize(s.ReadBuffer);
  // On failure the reason stays in the port's error string, which Error returns.
  if (!FPort->open(QIODevice::ReadWrite)) return false;
  FPort->setDataTerminalReady(s.Dtr);
  // Under hardware flow control the RTS line belongs to the flow control, so the setting is not
  // applied.
  if (s.Flow != TSerialFlow::Hardware) FPort->setRequestToSend(s.Rts);
  return true;
}

void TSerialPort::Close() {
  if (FPort && FPort->isOpen()) FPort->close();
}

bool TSerialPort::IsOpen() const { return FPort && FPort->isOpen(); }

std::string TSerialPort::Error() const { return FPort->errorString().toStdString(); }

size_t TSerialPort::Read(uint8_t* buf, size_t max) {
  if (!IsOpen() || max == 0) return 0;
  const qint64 n = FPort->read(reinterpret_cast<char*>(buf), qint64(max));
  // A read error (-1) is reported like no data, as 0.
  return n > 0 ? size_t(n) : 0;
}

bool TSerialPort::Write(const uint8_t* data, size_t n) {
  if (!IsOpen()) return false;
  if (FPort->write(reinterpret_cast<const char*>(data), qint64(n)) != qint64(n)) return false;
  // waitForBytesWritten can return false when everything already left before the call, so an empty
  // write buffer also counts as success.
  return FPort->waitForBytesWritten(FSettings.WriteTimeoutMs) || FPort->bytesToWrite() == 0;
}

}  // namespace elx
