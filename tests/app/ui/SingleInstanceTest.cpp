// A later start of the program handing its request to the running one over the local socket.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <atomic>
#include <random>
#include <thread>

#include "app/ui/SingleInstance.h"

namespace elx {
namespace {

QString UniqueName() {
  std::random_device rd;
  return QString("elx-test-%1-%2").arg(rd()).arg(rd());
}

// Runs `later` on its own thread (a second program) while this thread serves events.
template <class F>
void WhileServing(F later) {
  std::atomic<bool> done = false;
  std::thread t([&] {
    later();
    done = true;
  });
  QElapsedTimer clock;
  clock.start();
  while (!done && clock.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  t.join();
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();  // requests handled after the answer
}

TEST(SingleInstance, ALaterStartHandsItsFilesToTheRunningOne) {
  const QString name = UniqueName();
  TSingleInstance first(name);
  ASSERT_TRUE(first.Listen());
  std::vector<TInstanceRequest> received;
  first.OnRequest = [&](const TInstanceRequest& r) {
    received.push_back(r);
    return r.Code == TInstanceRequestCode::PipeCommand ? std::string("OK ") + r.Texts.at(0) : std::string();
  };
  bool handed = false, asked = false;
  std::string answer;
  WhileServing([&] {
    TSingleInstance later(name);
    handed = later.HandOver({TInstanceRequestCode::OpenFiles, {"/data/a.VXF", "/data/R&D.VXS"}});
    asked = later.HandOver({TInstanceRequestCode::PipeCommand, {"channelupdate"}}, &answer);
  });
  EXPECT_TRUE(handed);
  EXPECT_TRUE(asked);
  EXPECT_EQ(answer, "OK channelupdate");
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].Texts, (std::vector<std::string>{"/data/a.VXF", "/data/R&D.VXS"}));
}

TEST(SingleInstance, WithNobodyRunningTheStartIsTheFirst) {
  TSingleInstance alone(UniqueName());
  EXPECT_FALSE(alone.HandOver({TInstanceRequestCode::OpenFiles, {"a"}}, nullptr, 500));
  EXPECT_TRUE(alone.Listen());
}

TEST(SingleInstance, ASocketLeftBehindIsReplaced) {
  // The socket file of a program that died: bound, never listened on, never removed.
  const QString name = UniqueName();
  const QByteArray path = (QDir::tempPath() + "/" + name).toLocal8Bit();
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  ASSERT_LT(size_t(path.size()), sizeof addr.sun_path);
  std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  close(fd);
  ASSERT_TRUE(QFile::exists(QString::fromLocal8Bit(path)));
  TSingleInstance first(name);
  EXPECT_TRUE(first.Listen());
  TSingleInstance later(name);
  EXPECT_FALSE(later.Listen());  // now somebody runs
}

TEST(SingleInstance, ADamagedRequestIsRefused) {
  const QString name = UniqueName();
  TSingleInstance first(name);
  ASSERT_TRUE(first.Listen());
  std::vector<std::string> refused;
  int requests = 0;
  first.OnRefused = [&](const std::string& why) { refused.push_back(why); };
  first.OnRequest = [&](const TInstanceRequest&) {
    ++requests;
    return std::string();
  };
  WhileServing([&] {
    QLocalSocket s;
    s.connectToServer(name);
    if (!s.waitForConnected(2000)) return;
    s.write(QByteArray("\x08\x00\x00\x00\x63\x00\x00\x00\x00\x00\x00\x00", 12));  // request 99
    s.waitForBytesWritten(2000);
    s.waitForDisconnected(2000);
  });
  EXPECT_EQ(refused, std::vector<std::string>{"damaged request"});
  EXPECT_EQ(requests, 0);
}

}  // namespace
}  // namespace elx
