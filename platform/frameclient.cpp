#include "platform/frameclient.h"

#include <QCoreApplication>

#include "platform/msgtarget.h"

namespace plat {

FrameClient::FrameClient(const bool& interrupted) : interrupted_(interrupted) {
  QObject::connect(&socket_, &QTcpSocket::readyRead, [this] { takeBytes(); });
  QObject::connect(&socket_, &QTcpSocket::disconnected, [this] { closed_ = true; });
}

void FrameClient::send(const char* head, const std::string& body) {
  const std::string bytes = frame::Build(head, body);
  socket_.write(bytes.data(), static_cast<qint64>(bytes.size()));
  socket_.flush();
}

bool FrameClient::wait(const std::function<bool()>& done, int ms) {
  bool expired = false;
  MessageTarget timer;
  timer.setTimerHandler([&](unsigned) { expired = true; });
  timer.setTimer(1, ms);
  while (!done() && !expired && !closed_ && !garbled_ && !interrupted_)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  return done();
}

std::optional<Frame> FrameClient::nextWhere(const std::function<bool(const Frame&)>& wanted, int ms,
                                            const std::function<void(const Frame&)>& other) {
  std::optional<Frame> found;
  const auto take = [&] {
    while (!found && !frames_.empty()) {
      Frame f = std::move(frames_.front());
      frames_.pop_front();
      if (wanted(f)) found = std::move(f);
      else if (other) other(f);
    }
    return found.has_value();
  };
  wait(take, ms);
  return found;
}

void FrameClient::takeBytes() {
  const QByteArray bytes = socket_.readAll();
  reader_.feed(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  while (const std::optional<frame::Item> item = reader_.take()) {
    if (!item->isFrame()) {
      garbled_ = true;
      return;
    }
    const std::string& f = item->bytes;
    frames_.push_back({f.substr(0, 4), f.substr(frame::kHeaderSize)});
  }
}

}  // namespace plat
