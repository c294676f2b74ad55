// A progress line for file work that takes a while: after a second it shows what is being done and
// for how long on standard error, updated in place, and clears it when the work ends. Only a
// terminal sees it; a redirected standard error gets nothing, so logs and pipes stay clean.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace tabryn::cli {

class Progress {
 public:
  struct Options {
    std::chrono::milliseconds delay{1000};  // silent this long
    std::chrono::milliseconds tick{250};    // then updated this often
    bool terminal = false;                  // nothing at all is shown otherwise
    std::function<void(std::string_view)> write;
  };

  // Standard error, shown when it is a terminal.
  explicit Progress(std::string label);
  Progress(std::string label, Options options);
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  // Stops the line and clears it when it was shown.
  ~Progress();

 private:
  void run(std::stop_token stop);

  std::string label_;
  Options options_;
  std::mutex lock_;
  std::condition_variable_any wake_;
  std::jthread thread_;
};

}  // namespace tabryn::cli
