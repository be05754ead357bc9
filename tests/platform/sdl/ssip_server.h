// A small speech server of the test's own: speech-dispatcher's protocol (SSIP) on a Unix socket,
// as far as libspeechd uses it to connect, cancel and speak. It answers every command with
// success, takes the text of each SPEAK up to its lone ".", and keeps every line it was sent.
// Point SPEECHD_ADDRESS at unix_socket:Path() (child processes inherit it).
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace rz_test {

class SsipServer {
 public:
  // Serves at `path`; after `answerSpeaks` SPEAK commands (-1: no end) it closes every connection,
  // as a speech server that went away.
  explicit SsipServer(std::string path, int answerSpeaks = -1)
      : path_(std::move(path)), speaksLeft_(answerSpeaks) {
    unlink(path_.c_str());
    listener_ = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
    ok_ = listener_ >= 0 && bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
          listen(listener_, 4) == 0;
    if (ok_) thread_ = std::thread([this] { Serve(); });
  }
  ~SsipServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) close(listener_);
    unlink(path_.c_str());
  }
  SsipServer(const SsipServer&) = delete;
  SsipServer& operator=(const SsipServer&) = delete;

  bool Ok() const { return ok_; }
  std::string Address() const { return "unix_socket:" + path_; }

  // From now on every line is taken and none answered, the connections held open: a speech
  // server that hangs.
  void StopAnswering() { silent_ = true; }

  // Every line received, without its CR LF, in order.
  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }
  // The texts spoken, in order.
  std::vector<std::string> Spoken() {
    std::lock_guard<std::mutex> lock(mutex_);
    return spoken_;
  }
  // Waits (up to a few seconds) until `count` texts have come.
  bool WaitForSpoken(size_t count) {
    for (int i = 0; i < 500; ++i) {
      if (Spoken().size() >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

 private:
  struct Client {
    int fd;
    std::string pending;
    bool inText = false;
    std::string text;
  };

  void Serve() {
    std::vector<Client> clients;
    while (!stop_) {
      std::vector<pollfd> fds{{listener_, POLLIN, 0}};
      for (const Client& client : clients) fds.push_back({client.fd, POLLIN, 0});
      if (poll(fds.data(), fds.size(), 20) <= 0) continue;
      if (fds[0].revents & POLLIN) {
        int fd = accept(listener_, nullptr, nullptr);
        if (fd >= 0) clients.push_back({fd, "", false, ""});
      }
      for (size_t i = 1; i < fds.size(); ++i) {
        if ((fds[i].revents & (POLLIN | POLLHUP)) == 0) continue;
        Client& client = clients[i - 1];
        char buffer[4096];
        ssize_t got = read(client.fd, buffer, sizeof buffer);
        if (got <= 0 || !Take(&client, std::string(buffer, static_cast<size_t>(got)))) {
          close(client.fd);
          client.fd = -1;
        }
      }
      clients.erase(std::remove_if(clients.begin(), clients.end(),
                                   [](const Client& client) { return client.fd < 0; }),
                    clients.end());
    }
    for (const Client& client : clients) close(client.fd);
  }

  // False when the connection is to be closed.
  bool Take(Client* client, const std::string& bytes) {
    client->pending += bytes;
    size_t end;
    while ((end = client->pending.find("\r\n")) != std::string::npos) {
      const std::string line = client->pending.substr(0, end);
      client->pending.erase(0, end + 2);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(line);
      }
      if (silent_) continue;
      std::string reply;
      if (client->inText) {
        if (line != ".") {
          // A line that starts with a dot comes doubled.
          client->text += (client->text.empty() ? "" : "\n") + (line.rfind("..", 0) == 0 ? line.substr(1) : line);
          continue;
        }
        client->inText = false;
        {
          std::lock_guard<std::mutex> lock(mutex_);
          spoken_.push_back(client->text);
          client->text.clear();
        }
        reply = "225-" + std::to_string(++messages_) + "\r\n225 OK MESSAGE QUEUED\r\n";
        if (speaksLeft_ > 0 && --speaksLeft_ == 0) {
          Send(client->fd, reply);
          return false;
        }
      } else {
        std::string command = line.substr(0, line.find(' '));
        std::transform(command.begin(), command.end(), command.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        if (speaksLeft_ == 0) return false;
        if (command == "SPEAK") {
          client->inText = true;
          reply = "230 OK RECEIVING DATA\r\n";
        } else if (command == "QUIT") {
          Send(client->fd, "231 HAPPY HACKING\r\n");
          return false;
        } else {
          reply = "200 OK\r\n";
        }
      }
      Send(client->fd, reply);
    }
    return true;
  }

  static void Send(int fd, const std::string& text) {
    ssize_t ignored = write(fd, text.data(), text.size());
    (void)ignored;
  }

  std::string path_;
  int speaksLeft_;
  int listener_ = -1;
  bool ok_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<bool> silent_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> lines_;
  std::vector<std::string> spoken_;
  int messages_ = 0;
};

}  // namespace rz_test
