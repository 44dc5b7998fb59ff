#include "app/ui/SingleInstance.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QLocalSocket>
#include <QTimer>
#include <memory>

namespace elx {

namespace {

// The user of the process at the other end of a local socket, or -1.
long PeerUser(qintptr fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(int(fd), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return -1;
  return long(cred.uid);
}

bool WriteAll(QLocalSocket& s, const std::vector<uint8_t>& bytes, int timeoutMs) {
  if (s.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) != qint64(bytes.size()))
    return false;
  while (s.bytesToWrite() > 0)
    if (!s.waitForBytesWritten(timeoutMs)) return false;
  return true;
}

std::span<const uint8_t> Bytes(const QByteArray& a) {
  return {reinterpret_cast<const uint8_t*>(a.constData()), size_t(a.size())};
}

}  // namespace

QString TSingleInstance::DefaultName() {
  const QString env = qEnvironmentVariable("ELUTRIX_INSTANCE");
  return env.isEmpty() ? QString("Elutrix-%1").arg(getuid()) : env;
}

TSingleInstance::TSingleInstance(QString name, QObject* parent) : QObject(parent), FName(std::move(name)) {
  FServer.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&FServer, &QLocalServer::newConnection, this, &TSingleInstance::Accept);
}

bool TSingleInstance::HandOver(const TInstanceRequest& request, std::string* answer, int timeoutMs) {
  QLocalSocket s;
  s.connectToServer(FName);
  if (!s.waitForConnected(timeoutMs)) return false;
  if (!WriteAll(s, EncodeInstanceFrame(request), timeoutMs)) return false;
  TInstanceFrameReader reader;
  while (s.waitForReadyRead(timeoutMs)) {
    if (!reader.Add(Bytes(s.readAll()))) return false;
    if (auto reply = reader.Next()) {
      if (answer) *answer = reply->Texts.empty() ? std::string() : reply->Texts.front();
      return true;
    }
  }
  return false;
}

bool TSingleInstance::Listen() {
  // Listening replaces a socket file of the same name, so ask first whether someone answers on it.
  QLocalSocket probe;
  probe.connectToServer(FName);
  if (probe.waitForConnected(500)) return false;
  QLocalServer::removeServer(FName);  // left behind by a program that died
  return FServer.listen(FName);
}

void TSingleInstance::Accept() {
  while (QLocalSocket* s = FServer.nextPendingConnection()) {
    connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
    if (PeerUser(s->socketDescriptor()) != long(getuid())) {
      if (OnRefused) OnRefused("a process of another user");
      s->abort();
      continue;
    }
    auto reader = std::make_shared<TInstanceFrameReader>();
    connect(s, &QLocalSocket::readyRead, this, [this, s, reader] {
      if (!reader->Add(Bytes(s->readAll()))) {
        if (OnRefused) OnRefused("damaged request");
        s->abort();
        return;
      }
      while (auto request = reader->Next()) {
        TInstanceRequest reply{request->Code, {}};
        auto send = [s, &reply] {
          const std::vector<uint8_t> frame = EncodeInstanceFrame(reply);
          s->write(reinterpret_cast<const char*>(frame.data()), qint64(frame.size()));
        };
        if (request->Code == TInstanceRequestCode::OpenFiles) {
          // Taken at once, opened afterwards: opening may ask the operator something, and the
          // later start must not wait for that.
          send();
          QTimer::singleShot(0, this, [this, r = *request] {
            if (OnRequest) OnRequest(r);
          });
          continue;
        }
        const std::string text = OnRequest ? OnRequest(*request) : std::string();
        if (!text.empty()) reply.Texts.push_back(text);
        send();
      }
      if (reader->Failed()) {
        if (OnRefused) OnRefused("damaged request");
        s->abort();
      }
    });
  }
}

}  // namespace elx
