/*
 * Converts between the byte strings stored in records and Qt's Unicode strings through the
 * windows-1252 code page, and falls back to Latin-1 when Qt lacks that codec.
 */
#include "app/ui/RecordText.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace elx {

QString FromRecordText(const std::string& bytes) {
  QStringDecoder decoder("windows-1252");
  if (decoder.isValid()) return decoder(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
  return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
}

std::string ToRecordText(const QString& text) {
  QStringEncoder encoder("windows-1252", QStringConverter::Flag::Default);
  // Without the codec, toLatin1 is used, so characters outside Latin-1 are not kept.
  if (!encoder.isValid()) {
    const QByteArray b = text.toLatin1();
    return std::string(b.constData(), size_t(b.size()));
  }
  const QByteArray b = encoder(text);
  return std::string(b.constData(), size_t(b.size()));
}

}  // namespace elx
