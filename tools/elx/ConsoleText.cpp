/*
 * Converts record text between Windows-1252 bytes and the console's UTF-8 with Qt's converters,
 * falling back to Latin-1 when that code page cannot be loaded.
 */
#include "tools/elx/ConsoleText.h"

#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>

namespace elx {

std::string RecordTextToConsole(const std::string& bytes) {
  QStringDecoder decoder("windows-1252");
  // The Latin-1 fallback maps each byte to the code point of equal value, so it never fails, but
  // bytes 0x80–0x9F come out as control characters.
  const QString text = decoder.isValid() ? decoder(QByteArrayView(bytes.data(), qsizetype(bytes.size())))
                                         : QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
  return text.toStdString();
}

std::string ConsoleTextToRecord(const std::string& utf8) {
  const QString text = QString::fromStdString(utf8);
  QStringEncoder encoder("windows-1252", QStringConverter::Flag::Default);
  const QByteArray b = encoder.isValid() ? QByteArray(encoder(text)) : text.toLatin1();
  return std::string(b.constData(), size_t(b.size()));
}

}  // namespace elx
