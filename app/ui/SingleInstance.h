#pragma once
// One running program per user: a later start hands its request (the files to open) to the
// running one over a local socket and ends. The socket lives in a folder of the user's own
// (InstanceSocketPath, PrepareInstanceFolder); each side makes sure the other runs as the same
// user, so files are never handed to, or taken from, a program of someone else.
#include <QLocalServer>
#include <QObject>
#include <cstddef>
#include <deque>
#include <functional>
#include <set>
#include <string>

#include "app/InstanceProtocol.h"

class QLocalSocket;

namespace elx {

class TSingleInstance : public QObject {
  Q_OBJECT

 public:
  // What became of a later start's request.
  enum class THandOver {
    Handed,         // the running program took it
    NobodyRunning,  // no program listens on the socket: this start is the first
    Refused,        // not handed over, for the reason Why() tells: the start goes on on its own
  };

  // The socket name: the environment variable ELUTRIX_INSTANCE, else "Elutrix".
  static QString DefaultName();
  // name as for InstanceSocketPath: a plain name lives in the user's runtime folder.
  explicit TSingleInstance(QString name = DefaultName(), QObject* parent = nullptr);
  ~TSingleInstance() override;

  const std::string& SocketPath() const { return FPath; }
  // Why the last HandOver or Listen did not succeed (empty when nobody was running).
  const std::string& Why() const { return FWhy; }

  // A later start: hands the request to the running program (of this user, through a socket in
  // this user's own folder) and waits for its answer.
  THandOver HandOver(const TInstanceRequest& request, std::string* answer = nullptr, int timeoutMs = 5000);
  // The first start: listens for later ones (a socket left behind by a program that died is
  // replaced). False, with Why(), when the folder is not the user's own, another program answers
  // on the socket, or it cannot be made.
  bool Listen();

  // Opens one handed-over file. Files are queued as they arrive and opened one after another from
  // the event loop: never while another one is being opened (its boxes and waits run the event
  // loop) and never while a modal window is up. Setting it starts on what has arrived so far.
  void SetOpener(std::function<void(const std::string&)> open);
  std::size_t PendingFiles() const { return FPending.size(); }
  // Later starts being served now (at most kMaxInstanceConnections), and those waiting their turn
  // (at most kMaxInstanceWaiting).
  std::size_t Connections() const { return FClients.size(); }
  std::size_t Waiting() const { return FWaiting.size(); }
  // How long a later start has to deliver its request before it is dropped.
  void SetRequestTimeoutMs(int ms) { FRequestTimeoutMs = ms; }

  // Answers the numbered requests of a later start (8003, 8004) with their text.
  std::function<std::string(const TInstanceRequest&)> OnRequest;
  // Told of every refused connection (another user, damaged or oversized frames, too slow), and
  // once of a burst of connections beyond those that may wait.
  std::function<void(const std::string&)> OnRefused;

 private:
  void Accept();
  void ServeWaiting();
  void Take(QLocalSocket* s);
  void Serve(QLocalSocket* s, const TInstanceRequest& request);
  void Drop(QLocalSocket* s, const std::string& why);
  void Finish(QLocalSocket* s);
  void ScheduleOpening(int delayMs = 0);
  void OpenPending();

  std::string FPath;
  std::string FWhy;
  QLocalServer FServer;
  std::set<QLocalSocket*> FClients;
  std::deque<QLocalSocket*> FWaiting;
  bool FOverflowReported = false;
  int FRequestTimeoutMs = kInstanceRequestTimeoutMs;
  std::function<void(const std::string&)> FOpen;
  std::deque<std::string> FPending;
  bool FOpening = false;
  bool FOpeningScheduled = false;
};

}  // namespace elx
