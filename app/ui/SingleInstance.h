#pragma once
// One running program per user: a later start hands its request (the files to open) to the
// running one over a local socket and ends. The socket is made for the user only, and a
// connection from a process of another user is refused.
#include <QLocalServer>
#include <QObject>
#include <functional>
#include <string>

#include "app/InstanceProtocol.h"

namespace elx {

class TSingleInstance : public QObject {
  Q_OBJECT

 public:
  // The socket name: the environment variable ELUTRIX_INSTANCE, else "Elutrix-" and the user id.
  static QString DefaultName();
  explicit TSingleInstance(QString name = DefaultName(), QObject* parent = nullptr);

  // A later start: hands the request to the running program and waits for its answer. False when
  // no program answers (this one is the first).
  bool HandOver(const TInstanceRequest& request, std::string* answer = nullptr, int timeoutMs = 5000);
  // The first start: listens for later ones (a socket left behind by a program that died is
  // replaced). False when another program answers on the socket, or it cannot be made.
  bool Listen();

  // Handles one request of a later start and gives the answer text (empty for opened files).
  std::function<std::string(const TInstanceRequest&)> OnRequest;
  // Told of every refused connection (another user, or damaged frames).
  std::function<void(const std::string&)> OnRefused;

 private:
  void Accept();

  QString FName;
  QLocalServer FServer;
};

}  // namespace elx
