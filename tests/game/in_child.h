// Runs a whole game in a child process: the game's program-wide state starts fresh in each, as it
// does in a new process on the device, whatever ran before in this test binary.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <type_traits>

namespace game_test {

// body runs in the child and returns a plain record of what it saw, which comes back here.
template <typename Result>
Result InChild(const std::function<Result()>& body) {
  static_assert(std::is_trivially_copyable<Result>::value, "the result crosses a pipe");
  Result result{};
  int channel[2];
  if (pipe(channel) != 0) {
    ADD_FAILURE() << "pipe failed";
    return result;
  }
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    Result seen = body();
    const char* bytes = reinterpret_cast<const char*>(&seen);
    size_t left = sizeof seen;
    while (left > 0) {
      const ssize_t wrote = write(channel[1], bytes, left);
      if (wrote <= 0) _exit(3);
      bytes += wrote;
      left -= static_cast<size_t>(wrote);
    }
    _exit(0);
  }
  close(channel[1]);
  char* bytes = reinterpret_cast<char*>(&result);
  size_t got = 0;
  while (got < sizeof result) {
    const ssize_t read_now = read(channel[0], bytes + got, sizeof result - got);
    if (read_now <= 0) break;
    got += static_cast<size_t>(read_now);
  }
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the child did not finish (status " << status << ")";
  EXPECT_EQ(got, sizeof result) << "the child sent no result";
  return result;
}

}  // namespace game_test
