// The game executable as a separate process: started with arguments in a working directory, its
// output kept in files, waited for with a timeout.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifndef RZ_GAME_EXE
#error "RZ_GAME_EXE must name the razezade executable"
#endif

class GameProcess {
 public:
  GameProcess(const std::vector<std::string>& args, const std::string& workDir, const std::string& name)
      : out_(workDir + "/" + name + ".out"), err_(workDir + "/" + name + ".err") {
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir(workDir.c_str()) != 0) _exit(126);
      int out = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int err = open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(out, 1);
      dup2(err, 2);
      std::vector<std::string> all = {RZ_GAME_EXE};
      all.insert(all.end(), args.begin(), args.end());
      std::vector<char*> argv;
      for (std::string& arg : all) argv.push_back(arg.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
  }
  ~GameProcess() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  GameProcess(const GameProcess&) = delete;
  GameProcess& operator=(const GameProcess&) = delete;

  pid_t Pid() const { return pid_; }

  // True once the process has ended; *code is its exit status, or -1 when a signal ended it.
  bool Wait(int timeoutMs, int* code) {
    for (int waited = 0; waited <= timeoutMs; waited += 20) {
      if (Ended(code)) return true;
      usleep(20000);
    }
    return false;
  }

  bool Ended(int* code) {
    if (ended_) {
      *code = code_;
      return true;
    }
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
    ended_ = true;
    code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    *code = code_;
    return true;
  }

  void Kill() {
    kill(pid_, SIGKILL);
    int code;
    Wait(5000, &code);
  }

  std::string Out() const { return Read(out_); }
  std::string Err() const { return Read(err_); }
  std::string Output() const { return "stdout: " + Out() + "\nstderr: " + Err(); }

 private:
  static std::string Read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  pid_t pid_ = -1;
  bool ended_ = false;
  int code_ = -1;
  std::string out_;
  std::string err_;
};

// Runs the executable to its end; returns its exit status (-1 on a signal or a hang of a minute).
inline int RunToEnd(const std::vector<std::string>& args, const std::string& workDir,
                    const std::string& name, std::string* output) {
  GameProcess process(args, workDir, name);
  int code = -1;
  if (!process.Wait(60000, &code)) process.Kill();
  if (output != nullptr) *output = process.Output();
  return code;
}
