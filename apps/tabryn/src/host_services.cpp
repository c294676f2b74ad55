// Host services on a Linux desktop. Dialogs run "zenity" from an argument vector when it is
// installed, and give no answer otherwise; links go to "xdg-open"; the clipboard is our own X11
// selection owner (HTML and text), or SDL's text clipboard without an X display.
#include "host_services.h"

#include <SDL2/SDL.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <thread>
#include <cstring>
#include <fcntl.h>

#include "logging.h"
#include "x11_clipboard.h"
#include "tabryn/core/text.h"

extern char** environ;

namespace tabryn::app {

namespace {

constexpr std::string_view kTarget = "tabryn";

// Quoted for the log: quotes, backslashes and control characters escaped.
std::string quoted_text(std::string_view s) {
  std::string out = "\"";
  for (char ch : s) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(ch);
    } else if (c < 0x20 || c == 0x7F) {
      out += fmt::format("\\u{{{:x}}}", c);
    } else {
      out.push_back(ch);
    }
  }
  return out + "\"";
}

// Runs a program from an argument vector and collects its standard output; nothing when it cannot
// start or ends with a failure (a cancelled dialog).
std::optional<std::string> run_capture(const std::vector<std::string>& argv) {
  int pipefd[2];
  // Both pipe ends are close-on-exec. The dup2 action gives the child a copy of the write end on
  // standard output without that flag, so that copy is the only one the program keeps.
  if (pipe2(pipefd, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipefd[1], STDOUT_FILENO);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawnp searches PATH for args[0], so argv must hold at least the program name.
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its write end at once, so the read loop ends when the child's copy closes.
  close(pipefd[1]);
  if (rc != 0) {
    close(pipefd[0]);
    return std::nullopt;
  }
  std::string out;
  char buf[4096];
  for (;;) {
    ssize_t n = read(pipefd[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Output past 64 KiB is read but not kept, so the child never blocks on a full pipe. The kept
    // text can pass the limit by up to one 4096-byte chunk.
    if (out.size() < 65536) out.append(buf, static_cast<size_t>(n));
  }
  close(pipefd[0]);
  int status = 0;
  // The child is waited for, with a retry when a signal interrupts, so it does not stay a zombie.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A nonzero exit, such as a cancelled dialog, or a death by signal gives no answer.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  // Trailing line ends are removed first; an empty or non-UTF-8 result also counts as no answer.
  if (out.empty() || !core::utf8_valid(out)) return std::nullopt;
  return out;
}

bool zenity_installed() {
  // The search runs once per process and its result is cached. PATH entries are tried in order for
  // an executable zenity, and empty entries are skipped.
  static const bool found = [] {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return false;
    std::string_view p(path);
    while (!p.empty()) {
      size_t colon = p.find(':');
      std::string dir(p.substr(0, colon));
      if (!dir.empty() && access((dir + "/zenity").c_str(), X_OK) == 0) return true;
      if (colon == std::string_view::npos) break;
      p.remove_prefix(colon + 1);
    }
    return false;
  }();
  return found;
}

std::string filter_arg(const std::string& name, const std::vector<std::string>& exts) {
  // Example: ("CSV", {"csv"}) gives "--file-filter=CSV | *.csv"; the bar separates the name from
  // the patterns.
  std::string f = "--file-filter=" + name + " |";
  for (const auto& e : exts) f += " *." + e;
  return f;
}

std::optional<std::string> open_dialog(const std::vector<std::pair<std::string, std::vector<std::string>>>& filters) {
  if (!zenity_installed()) return std::nullopt;
  std::vector<std::string> argv = {"zenity", "--file-selection"};
  for (const auto& [name, exts] : filters) argv.push_back(filter_arg(name, exts));
  return run_capture(argv);
}

}  // namespace

LinkVerdict validate_link_target(std::string_view text) {
  std::string_view t = core::trim_white_space(text);
  // Each code point of the trimmed text is checked, and C0 controls, DEL and the range 128–159
  // refuse the link.
  for (size_t i = 0; i < t.size();) {
    char32_t c = core::utf8_next(t, i);
    if (c < 32 || (c >= 127 && c <= 159)) return LinkRefused{"The link contains control characters."};
  }
  // Network paths in both the backslash and the slash form are refused before any scheme test.
  if (t.starts_with("\\\\") || t.starts_with("//")) return LinkRefused{"Links to network locations aren't opened."};
  size_t colon = t.find(':');
  bool has_scheme = colon != std::string_view::npos && colon > 0;
  if (has_scheme) {
    for (size_t i = 0; i < colon; ++i) {
      char c = t[i];
      // A scheme is a letter followed by letters, digits, +, - or ., so in "Sheet 1:A1" the space
      // means the colon names a place and not a scheme.
      bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
      if (!ok) {
        has_scheme = false;
        break;
      }
    }
  }
  // A one-letter "scheme" is a drive letter, which names no scheme either.
  if (!has_scheme || colon == 1) return LinkInside{std::string(t)};
  std::string scheme = core::ascii_lower(t.substr(0, colon));
  // A bare scheme such as "https:" has nothing after its colon and is refused.
  if ((scheme == "http" || scheme == "https" || scheme == "mailto") && colon + 1 < t.size()) return LinkOutside{std::string(t)};
  return LinkRefused{fmt::format("Links of the kind {}: aren't opened. Only http, https and mailto links are allowed.", scheme)};
}

SaveDialogSetup prepare_save_dialog(std::string_view suggested) {
  static const std::vector<std::pair<std::string, std::string>> kTypes = {
      {"XLSX Workbook (.xlsx)", "xlsx"}, {"CSV UTF-8 (.csv)", "csv"}, {"Web Page (.html)", "html"}, {"PDF (.pdf)", "pdf"}};
  // Only the last path component is used; any directory in the suggestion is dropped.
  size_t slash = suggested.find_last_of('/');
  std::string_view last = slash == std::string_view::npos ? suggested : suggested.substr(slash + 1);
  std::string stem;
  std::string ext;
  size_t dot = last.rfind('.');
  // Examples: "report.CSV" gives report.csv, ".hidden" (a dot at 0) keeps the whole name as its
  // stem and gives .hidden.xlsx, and an empty name gives Book1.xlsx.
  if (last.empty() || last == "." ) {
    stem = "Book1";
  } else if (last == ".." || dot == std::string_view::npos || dot == 0) {
    stem = std::string(last);
  } else {
    stem = std::string(last.substr(0, dot));
    ext = core::ascii_lower(last.substr(dot + 1));
  }
  if (!core::utf8_valid(stem)) stem = "Book1";
  // An unknown extension is replaced rather than appended: "data.txt" becomes data.xlsx.
  if (ext != "csv" && ext != "pdf" && ext != "xlsx" && ext != "html") ext = "xlsx";
  SaveDialogSetup s;
  s.file_name = stem + "." + ext;
  // The type that matches goes first, so the dialog starts on it; the others keep their table
  // order.
  for (const auto& t : kTypes)
    if (t.second == ext) s.types.push_back(t);
  for (const auto& t : kTypes)
    if (t.second != ext) s.types.push_back(t);
  return s;
}

const std::vector<std::pair<std::string, std::vector<std::string>>>& open_dialog_filters() {
  static const std::vector<std::pair<std::string, std::vector<std::string>>> kFilters = {
      {"Spreadsheets", {"xlsx", "xlsm", "xls", "xlsb", "ods", "csv", "tsv", "txt", "json"}},
      {"XLSX Workbook", {"xlsx", "xlsm"}},
      {"Legacy XLS Workbook (import)", {"xls"}},
      {"XLSB Binary Workbook (data import)", {"xlsb"}},
      {"OpenDocument Spreadsheet (data import)", {"ods"}},
      {"CSV", {"csv"}},
  };
  return kFilters;
}

std::optional<std::string> spawn_detached(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Its own process group, so the program outlives a terminal's signals to ours.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  // Process group 0 makes the child lead a new group whose id is its own pid.
  posix_spawnattr_setpgroup(&attr, 0);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], nullptr, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  // posix_spawnp returns the error number instead of setting errno.
  if (rc != 0) return std::string(std::strerror(rc));
  // Reap it without waiting here: a child left unreaped would stay a zombie until we exit.
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return std::nullopt;
}

void open_link(const std::string& link) {
  auto verdict = validate_link_target(link);
  // Only outside links are opened. Places inside the workbook and refused links both end in the
  // warning below.
  if (auto* out = std::get_if<LinkOutside>(&verdict)) {
    if (auto err = spawn_detached({"xdg-open", out->url})) logging::warn(kTarget, "{} {}: {}", "xdg-open", out->url, *err);
    return;
  }
  // The link is quoted, so control characters show up as escapes in the log line.
  logging::warn(kTarget, "refused to open {}: only http, https and mailto links are opened", quoted_text(link));
}

ui::HostServices desktop_host_services() {
  ui::HostServices h;
  // Without zenity each dialog service returns nothing, the same answer a cancelled dialog gives.
  h.open_workbook_dialog = [] { return open_dialog(open_dialog_filters()); };
  h.picture_dialog = [] { return open_dialog({{"Pictures (PNG, JPEG)", {"png", "jpg", "jpeg"}}}); };
  h.save_dialog = [](const std::string& suggested) -> std::optional<std::string> {
    if (!zenity_installed()) return std::nullopt;
    SaveDialogSetup s = prepare_save_dialog(suggested);
    std::vector<std::string> argv = {"zenity", "--file-selection", "--save", "--confirm-overwrite",
                                     "--filename=" + s.file_name};
    // Each type becomes its own filter with one extension, in the order prepare_save_dialog gives
    // them.
    for (const auto& [name, ext] : s.types) argv.push_back(filter_arg(name, {ext}));
    return run_capture(argv);
  };
  h.open_link = [](const std::string& link) { open_link(link); };
  // The three clipboard services share one connection, made on first use and kept until the last
  // of them goes.
  struct ClipboardCell {
    // tried makes the connection attempt happen once. If DISPLAY is unset or the connection fails,
    // later calls return null at once and the services use their fallback.
    bool tried = false;
    std::shared_ptr<X11Clipboard> x11;
    X11Clipboard* get() {
      if (!tried) {
        tried = true;
        if (std::getenv("DISPLAY") != nullptr) x11 = X11Clipboard::connect();
      }
      return x11.get();
    }
  };
  // The three lambdas share the cell, so it and its connection live as long as any one of them.
  auto cell = std::make_shared<ClipboardCell>();
  h.clipboard_text = [cell]() -> std::optional<std::string> {
    if (X11Clipboard* x = cell->get()) return x->text();
    // SDL's text is copied and freed at once; an empty string counts as no text.
    if (!SDL_HasClipboardText()) return std::nullopt;
    char* text = SDL_GetClipboardText();
    if (text == nullptr) return std::nullopt;
    std::string out(text);
    SDL_free(text);
    if (out.empty()) return std::nullopt;
    return out;
  };
  h.clipboard_html = [cell]() -> std::optional<std::string> {
    // HTML comes only through the X11 owner; the fallback offers text alone.
    if (X11Clipboard* x = cell->get()) return x->html();
    return std::nullopt;
  };
  h.set_clipboard_html = [cell](const std::string& html, const std::string& text) -> std::expected<void, std::string> {
    if (X11Clipboard* x = cell->get()) return x->set(html, text);
    // Without X the caller copies the plain text alone.
    return std::unexpected(std::string("The selected clipboard is not supported with the current system configuration."));
  };
  return h;
}

}  // namespace tabryn::app
