#include "app/ui/SingleInstance.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace elx {

namespace {

// Bytes taken from a connection in one go: what a connection holds is at most this beyond the
// frame being read.
constexpr qint64 kReadChunk = 64 * 1024;
// While a modal window is up, handed-over files wait; this often the queue looks again.
constexpr int kModalRetryMs = 200;

// The effective user of the process at the other end of a local socket, or -1.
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

enum class TProbe { Nothing, Stale, Live, Failed };

// Whether a program listens on the socket file at path. A listener whose queue is full counts as
// one: it is busy, not gone.
TProbe Probe(const std::string& path, int& error) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    error = ENAMETOOLONG;
    return TProbe::Failed;
  }
  std::memcpy(address.sun_path, path.data(), path.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = errno;
    return TProbe::Failed;
  }
  const int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  error = rc == 0 ? 0 : errno;
  ::close(fd);
  if (rc == 0 || error == EAGAIN || error == EINPROGRESS) return TProbe::Live;
  if (error == ECONNREFUSED) return TProbe::Stale;
  if (error == ENOENT) return TProbe::Nothing;
  return TProbe::Failed;
}

bool ModalWindowUp() {
  return qobject_cast<QApplication*>(QCoreApplication::instance()) && QApplication::activeModalWidget();
}

}  // namespace

QString TSingleInstance::DefaultName() {
  const QString env = qEnvironmentVariable("ELUTRIX_INSTANCE");
  return env.isEmpty() ? QStringLiteral("Elutrix") : env;
}

TSingleInstance::TSingleInstance(QString name, QObject* parent)
    : QObject(parent), FPath(InstanceSocketPath(name.toStdString())) {
  FServer.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&FServer, &QLocalServer::newConnection, this, &TSingleInstance::Accept);
}

TSingleInstance::~TSingleInstance() {
  for (QLocalSocket* s : FClients) disconnect(s, nullptr, this, nullptr);
  for (QLocalSocket* s : FWaiting) disconnect(s, nullptr, this, nullptr);
  FClients.clear();
  FWaiting.clear();
}

TSingleInstance::THandOver TSingleInstance::HandOver(const TInstanceRequest& request, std::string* answer,
                                                     int timeoutMs) {
  FWhy.clear();
  if (const TInstanceFolderCheck folder = PrepareInstanceFolder(FPath); !folder.Ok()) {
    FWhy = folder.Message;
    return THandOver::Refused;
  }
  QLocalSocket s;
  s.connectToServer(QString::fromStdString(FPath));
  if (!s.waitForConnected(timeoutMs)) {
    if (s.error() == QLocalSocket::ServerNotFoundError || s.error() == QLocalSocket::ConnectionRefusedError)
      return THandOver::NobodyRunning;
    FWhy = "the program on the instance socket " + FPath + " cannot be reached: " + s.errorString().toStdString();
    return THandOver::Refused;
  }
  // Only a program of this very user gets the files.
  if (const long peer = PeerUser(s.socketDescriptor()); peer != long(geteuid())) {
    s.abort();
    FWhy = "the program on the instance socket " + FPath + " runs as another user (uid " + std::to_string(peer) + ")";
    return THandOver::Refused;
  }
  auto noAnswer = [this] {
    FWhy = "the program on the instance socket " + FPath + " did not take the request";
    return THandOver::Refused;
  };
  if (!WriteAll(s, EncodeInstanceFrame(request), timeoutMs)) return noAnswer();
  TInstanceFrameReader reader;
  while (s.waitForReadyRead(timeoutMs)) {
    if (!reader.Add(Bytes(s.readAll()))) return noAnswer();
    if (auto reply = reader.Next()) {
      if (answer) *answer = reply->Texts.empty() ? std::string() : reply->Texts.front();
      return THandOver::Handed;
    }
    if (reader.Failed()) return noAnswer();
  }
  return noAnswer();
}

bool TSingleInstance::Listen() {
  FWhy.clear();
  if (const TInstanceFolderCheck folder = PrepareInstanceFolder(FPath); !folder.Ok()) {
    FWhy = folder.Message;
    return false;
  }
  // Listening replaces a socket file of the same name, so ask first whether someone answers on it.
  struct stat st {};
  if (::lstat(FPath.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) {
      FWhy = "instance socket " + FPath + " exists and is not a socket";
      return false;
    }
    int error = 0;
    switch (Probe(FPath, error)) {
      case TProbe::Live: FWhy = "another program listens on the instance socket " + FPath; return false;
      case TProbe::Failed:
        FWhy = "instance socket " + FPath + " cannot be probed: " + std::strerror(error);
        return false;
      case TProbe::Stale:  // left behind by a program that died
        if (::unlink(FPath.c_str()) != 0 && errno != ENOENT) {
          FWhy = "stale instance socket " + FPath + " cannot be removed: " + std::strerror(errno);
          return false;
        }
        break;
      case TProbe::Nothing: break;
    }
  }
  if (!FServer.listen(QString::fromStdString(FPath))) {
    FWhy = "instance socket " + FPath + " cannot be made: " + FServer.errorString().toStdString();
    return false;
  }
  return true;
}

void TSingleInstance::SetOpener(std::function<void(const std::string&)> open) {
  FOpen = std::move(open);
  ScheduleOpening();
}

void TSingleInstance::Accept() {
  // Every connection is taken from the server at once, so that none reads more than kReadChunk
  // before its turn.
  while (QLocalSocket* s = FServer.nextPendingConnection()) {
    s->setReadBufferSize(kReadChunk);
    if (const long peer = PeerUser(s->socketDescriptor()); peer != long(geteuid())) {
      if (OnRefused) OnRefused("a process of another user (uid " + std::to_string(peer) + ")");
      s->abort();
      s->deleteLater();
      continue;
    }
    if (FWaiting.size() >= size_t(kMaxInstanceWaiting)) {
      if (!FOverflowReported && OnRefused) OnRefused("too many connections at once");
      FOverflowReported = true;
      s->abort();
      s->deleteLater();
      continue;
    }
    FWaiting.push_back(s);
    connect(s, &QLocalSocket::disconnected, this, [this, s] {
      if (auto it = std::find(FWaiting.begin(), FWaiting.end(), s); it != FWaiting.end()) {
        FWaiting.erase(it);
        s->deleteLater();
      }
    });
  }
  ServeWaiting();
}

void TSingleInstance::ServeWaiting() {
  while (FClients.size() < size_t(kMaxInstanceConnections) && !FWaiting.empty()) {
    QLocalSocket* s = FWaiting.front();
    FWaiting.pop_front();
    disconnect(s, nullptr, this, nullptr);
    FOverflowReported = false;
    Take(s);
  }
}

void TSingleInstance::Take(QLocalSocket* s) {
  FClients.insert(s);
  auto reader = std::make_shared<TInstanceFrameReader>();
  auto read = [this, s, reader] {
    if (!FClients.count(s)) return;
    if (!reader->Add(Bytes(s->readAll()))) {
      Drop(s, reader->Oversized() ? "oversized request" : "damaged request");
      return;
    }
    if (auto request = reader->Next()) {
      Serve(s, *request);
      return;
    }
    if (reader->Failed()) Drop(s, "damaged request");
  };
  connect(s, &QLocalSocket::readyRead, this, read);
  connect(s, &QLocalSocket::disconnected, this, [this, s] { Finish(s); });
  // A start that does not get its request across in time gives its place to the next.
  QTimer::singleShot(FRequestTimeoutMs, s, [this, s] { Drop(s, "request not complete in time"); });
  // What came while it waited.
  if (s->bytesAvailable() > 0) QTimer::singleShot(0, s, read);
}

void TSingleInstance::Serve(QLocalSocket* s, const TInstanceRequest& request) {
  // One request per connection: nothing more is read from it.
  disconnect(s, &QLocalSocket::readyRead, this, nullptr);
  TInstanceRequest reply{request.Code, {}};
  if (request.Code == TInstanceRequestCode::OpenFiles) {
    // Taken at once, opened afterwards: opening may ask the operator something, and the later
    // start must not wait for that.
    FPending.insert(FPending.end(), request.Texts.begin(), request.Texts.end());
    ScheduleOpening();
  } else {
    QPointer<QLocalSocket> alive(s);
    const std::string text = OnRequest ? OnRequest(request) : std::string();
    if (!alive || !FClients.count(s)) return;  // gone while the request was handled
    if (!text.empty()) reply.Texts.push_back(text);
  }
  const std::vector<uint8_t> frame = EncodeInstanceFrame(reply);
  s->write(reinterpret_cast<const char*>(frame.data()), qint64(frame.size()));
  s->flush();
  Finish(s);
}

void TSingleInstance::Drop(QLocalSocket* s, const std::string& why) {
  if (!FClients.count(s)) return;
  if (OnRefused) OnRefused(why);
  s->abort();
  Finish(s);
}

void TSingleInstance::Finish(QLocalSocket* s) {
  if (!FClients.erase(s)) return;
  disconnect(s, nullptr, this, nullptr);
  if (s->state() == QLocalSocket::UnconnectedState) {
    s->deleteLater();
  } else {
    connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
    s->disconnectFromServer();  // after what is still to be written
  }
  // A place is free for a start that waits.
  QMetaObject::invokeMethod(this, &TSingleInstance::ServeWaiting, Qt::QueuedConnection);
}

void TSingleInstance::ScheduleOpening(int delayMs) {
  if (FOpeningScheduled) return;
  FOpeningScheduled = true;
  QTimer::singleShot(delayMs, this, [this] {
    FOpeningScheduled = false;
    OpenPending();
  });
}

void TSingleInstance::OpenPending() {
  // Inside the opening of another file (its box, its waits), or behind a modal window: later.
  if (FOpening || !FOpen || FPending.empty()) return;
  if (ModalWindowUp()) {
    ScheduleOpening(kModalRetryMs);
    return;
  }
  FOpening = true;
  struct TNext {
    TSingleInstance& Self;
    ~TNext() {
      Self.FOpening = false;
      if (!Self.FPending.empty()) Self.ScheduleOpening();
    }
  } next{*this};
  const std::string file = std::move(FPending.front());
  FPending.pop_front();
  FOpen(file);
}

}  // namespace elx
