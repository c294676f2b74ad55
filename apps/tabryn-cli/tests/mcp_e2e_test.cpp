// End to end: the built tabryn-cli as an MCP server driven line by line like a real client, and the
// mcp --connect and send subcommands against a loopback stand-in for the desktop program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli.h"
#include "loopback_server.h"
#include "tabryn/jsonfmt/value_text.h"

// Declared here so that posix_spawn can hand the child this test process's own environment.
extern char** environ;

namespace {

using J = nlohmann::json;
using tabryn::mcp::testing::LoopbackServer;
using tabryn::mcp::testing::ServerReply;
using namespace std::chrono_literals;

// Every wait on the child is bounded by this.
constexpr int kWaitMs = 20000;

// The program running with three pipes.
class Child {
 public:
  // Starts TABRYN_CLI_PATH with args, wiring its standard input, output and error to three pipes.
  // If creating a pipe fails it returns early with pid_ still -1, so started() reports false.
  explicit Child(std::vector<std::string> args) {
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // In the child, the read end of the input pipe becomes fd 0, and the write ends of the output
    // and error pipes become fds 1 and 2.
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_adddup2(&fa, err[1], 2);
    // All six original descriptors are closed in the child after the dup2 steps, leaving it only
    // 0, 1 and 2. If the child kept the write end of its own input pipe, it would never see end of
    // input.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) posix_spawn_file_actions_addclose(&fa, fd);
    // argv[0] is the program path itself.
    args.insert(args.begin(), TABRYN_CLI_PATH);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // On failure pid_ is reset to -1, so started() reports it and the destructor sends no kill.
    if (posix_spawn(&pid_, TABRYN_CLI_PATH, &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    // The parent keeps only the write end of stdin and the read ends of stdout and stderr. Closing
    // the child's ends just above lets reads here see end of file once the child exits.
    in_ = in[1];
    out_ = out[0];
    err_ = err[0];
    // With SIGPIPE ignored, writing to a child that has already exited makes write fail inside
    // send instead of killing the test process.
    signal(SIGPIPE, SIG_IGN);
  }
  // Closes stdin first so a child that is still running gets end of input. A child that finish()
  // did not see exit is killed and reaped.
  ~Child() {
    close_input();
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    for (int fd : {out_, err_})
      if (fd >= 0) ::close(fd);
  }

  bool started() const { return pid_ > 0; }
  // Loops because write may accept only part of the text, and stops quietly on an error such as a
  // child that has gone.
  void send(const std::string& text) {
    std::string_view rest = text;
    while (!rest.empty()) {
      ssize_t n = ::write(in_, rest.data(), rest.size());
      if (n <= 0) return;
      rest.remove_prefix(static_cast<size_t>(n));
    }
  }
  // in_ is set to -1 so that a second call, for example from the destructor after finish(), does
  // nothing.
  void close_input() {
    if (in_ >= 0) ::close(in_);
    in_ = -1;
  }
  // One line of standard output without its newline; empty after the time limit or at the end.
  std::string read_line() {
    // Complete lines are served from out_buf_ first, so bytes read past one newline are kept for
    // the next call.
    for (;;) {
      if (auto nl = out_buf_.find('\n'); nl != std::string::npos) {
        std::string line = out_buf_.substr(0, nl);
        out_buf_.erase(0, nl + 1);
        return line;
      }
      // When no more data comes, the leftover partial text is returned and the buffer is emptied;
      // this lets a final line without a newline come out once.
      if (!fill(out_, out_buf_)) return std::exchange(out_buf_, {});
    }
  }
  // Closes standard input, reads both outputs to their end and returns the exit code (-1 on time-out).
  int finish(std::string& out, std::string& err) {
    // Closing stdin first lets the child reach end of input and exit, so both drain loops below
    // can end.
    close_input();
    while (fill(out_, out_buf_)) {
    }
    while (fill(err_, err_buf_)) {
    }
    out = std::exchange(out_buf_, {});
    err = std::exchange(err_buf_, {});
    // Polls for exit every 10 ms, up to 2000 times, which bounds the wait at kWaitMs, 20 seconds.
    for (int i = 0; i < kWaitMs / 10; ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        // A child ended by a signal also gives -1, the same value as a time-out.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      usleep(10000);
    }
    return -1;
  }

 private:
  // Waits up to kWaitMs for data, then appends one read of at most 64 KiB. It returns false on
  // time-out, poll error, end of file or read error, which is what ends the callers' loops.
  static bool fill(int fd, std::string& buf) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, kWaitMs) <= 0) return false;
    char chunk[65536];
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n <= 0) return false;
    buf.append(chunk, static_cast<size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int in_ = -1, out_ = -1, err_ = -1;
  // Set once waitpid has reaped the child, so the destructor neither kills nor waits on that pid
  // again.
  bool exited_ = false;
  std::string out_buf_, err_buf_;
};

// The result of one whole run; code stays -1 if the program never started.
struct Outcome {
  int code = -1;
  std::string out, err;
};

// Writes all input before reading any output, then closes stdin and collects both outputs and the
// exit code.
Outcome run(std::vector<std::string> args, const std::string& input = "") {
  Child c(std::move(args));
  Outcome r;
  if (!c.started()) return r;
  c.send(input);
  r.code = c.finish(r.out, r.err);
  return r;
}

uint16_t closed_port() {
  LoopbackServer s([](const std::string&) { return ServerReply{}; });
  return s.port();  // released when the stand-in goes away
}

// A JSON-RPC client over the child's pipes.
class Client {
 public:
  explicit Client(Child& c) : child_(c) {}
  // Sends one request as a single compact line with a fresh, increasing id, then reads exactly one
  // line back. A reply that is not an object carrying that id becomes a null json, so the mismatch
  // surfaces in the caller's checks.
  J request(const std::string& method, const J& params) {
    J msg = J::object();
    msg["jsonrpc"] = "2.0";
    msg["id"] = ++id_;
    msg["method"] = method;
    msg["params"] = params;
    child_.send(tabryn::json::to_compact_text(msg) + "\n");
    auto reply = tabryn::json::parse_json(child_.read_line());
    if (!reply || !reply->is_object() || (*reply)["id"] != id_) return J();
    return *reply;
  }
  // The opening handshake every session starts with; the server's reply.
  J initialize() {
    return request("initialize", J{{"protocolVersion", "2025-03-26"}, {"capabilities", J::object()},
                                   {"clientInfo", J{{"name", "test"}, {"version", "1"}}}});
  }
  // The handshake, then a new workbook; the new_workbook tool's {"isError", reply}.
  std::pair<bool, J> start_with_workbook() {
    initialize();
    return tool("new_workbook", J::object());
  }
  // A tool call: {"isError", the text parsed as JSON when it is JSON, else the text}.
  std::pair<bool, J> tool(const std::string& name, const J& arguments) {
    // Only the first content item's text is read.
    J reply = request("tools/call", J{{"name", name}, {"arguments", arguments}});
    const J& result = reply["result"];
    std::string text = result["content"][0]["text"];
    auto parsed = tabryn::json::parse_json(text);
    // Tool output that parses as JSON comes back as a value. Error messages do not parse, so they
    // come back as a JSON string that compares equal to a plain string literal.
    return {result["isError"].get<bool>(), parsed ? *parsed : J(text)};
  }

 private:
  Child& child_;
  int id_ = 0;
};

// Sends malformed, batched and edge-case messages in one stream and compares all of stdout byte
// for byte. The blank line, the batch of two notifications and the ping without an id get no
// reply, and the unterminated last line is still answered.
TEST(McpEndToEnd, ExampleExchangesByteForByte) {
  const std::string input =
      "\n \t \r\n"
      "\xFF\n"
      "[]\n"
      "[{\"method\":\"notifications/initialized\"},{\"method\":\"notifications/cancelled\"}]\n"
      "[1,{\"id\":1,\"method\":\"ping\"}]\n"
      "{\"id\":null,\"method\":\"ping\"}\n"
      "{\"method\":\"ping\"}\n"
      "{\"id\":1,\"method\":\"ping\",\"params\":[]}\n"
      "{\"id\":1,\"method\":\"ping\",\"params\":null}\n"
      "{\"id\":{\"a\":1}}\n"
      "{\"id\":5,\"result\":{}}\n"
      "{\"id\":5,\"method\":7}\n"
      "{\"id\":7,\"method\":\"completion/complete\"}\n"
      "{\"id\":8,\"method\":\"tools/call\",\"params\":{\"name\":\"Format_range\",\"arguments\":{}}}\n"
      "{\"id\":9,\"method\":\"resources/read\",\"params\":{\"uri\":\"tabryn://workbook/\"}}\n"
      "{\"id\":10,\"method\":\"ping\"}";  // no final newline
  // Members come out in sorted order (error or result, then id, then jsonrpc). The mixed batch is
  // answered by one array in request order.
  const std::string expected =
      R"({"error":{"code":-32700,"message":"message is not valid UTF-8"},"id":null,"jsonrpc":"2.0"})" "\n"
      R"({"error":{"code":-32600,"message":"empty batch"},"id":null,"jsonrpc":"2.0"})" "\n"
      R"([{"error":{"code":-32600,"message":"message must be an object"},"id":null,"jsonrpc":"2.0"},{"id":1,"jsonrpc":"2.0","result":{}}])" "\n"
      R"({"error":{"code":-32600,"message":"`id` must be a string or number"},"id":null,"jsonrpc":"2.0"})" "\n"
      R"({"error":{"code":-32602,"message":"`params` must be an object"},"id":1,"jsonrpc":"2.0"})" "\n"
      R"({"id":1,"jsonrpc":"2.0","result":{}})" "\n"
      R"({"error":{"code":-32600,"message":"missing `method`"},"id":{"a":1},"jsonrpc":"2.0"})" "\n"
      R"({"error":{"code":-32600,"message":"missing `method`"},"id":5,"jsonrpc":"2.0"})" "\n"
      R"({"id":7,"jsonrpc":"2.0","result":{"completion":{"hasMore":false,"values":[]}}})" "\n"
      R"({"error":{"code":-32602,"message":"unknown tool `Format_range`"},"id":8,"jsonrpc":"2.0"})" "\n"
      R"({"error":{"code":-32002,"message":"resource not found: tabryn://workbook/"},"id":9,"jsonrpc":"2.0"})" "\n"
      R"({"id":10,"jsonrpc":"2.0","result":{}})" "\n";
  Outcome r = run({"mcp"}, input);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.err, "tabryn-cli: MCP server on stdio (headless (in-process engine, no window))\n");
  // Standard input closed at once: the banner, nothing on standard output, success.
  Outcome empty = run({"mcp"});
  EXPECT_EQ(empty.code, 0);
  EXPECT_EQ(empty.out, "");
  EXPECT_EQ(empty.err, r.err);
}

// Drives a whole session through the pipes, with each step depending on the one before: the
// handshake and tool list, writing data and a sum, reading values, saving to a new path,
// reopening, reading formulas and resaving, and finally an unknown command.
TEST(McpEndToEnd, ClientSessionOnAWorkbook) {
  Child child({"mcp"});
  ASSERT_TRUE(child.started());
  Client client(child);
  J init = client.initialize();
  EXPECT_EQ(init["result"]["protocolVersion"], "2025-03-26");
  EXPECT_EQ(init["result"]["serverInfo"]["name"], "tabryn");
  // A notification gets no reply, so it is sent raw rather than through request(), which would
  // wait for a line.
  child.send("{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}\n");
  J tools = client.request("tools/list", J::object());
  // The count pins the advertised tool list, so adding or removing a tool changes it.
  ASSERT_EQ(tools["result"]["tools"].size(), 21u);

  auto [new_error, created] = client.tool("new_workbook", J::object());
  ASSERT_FALSE(new_error) << created;
  auto [write_error, written] = client.tool(
      "write_range", J::parse(R"({"range":"A1","values":[["Item","Cost"],["Rent",1200],["Food",300]]})"));
  ASSERT_FALSE(write_error) << written;
  auto [set_error, set] = client.tool("set_cell", J{{"cell", "B4"}, {"input", "=SUM(B2:B3)"}});
  ASSERT_FALSE(set_error) << set;
  auto [read_error, read] = client.tool("read_range", J{{"range", "A1:B4"}});
  ASSERT_FALSE(read_error) << read;
  // Numbers written as integers read back as doubles, the empty A4 reads as null, and B4 holds
  // 1200 + 300 = 1500.
  EXPECT_EQ(tabryn::json::to_compact_text(read["values"]),
            R"([["Item","Cost"],["Rent",1200.0],["Food",300.0],[null,1500.0]])");
  auto [eval_error, evaluated] = client.tool("evaluate_formula", J{{"formula", "AVERAGE(B2:B3)"}});
  ASSERT_FALSE(eval_error) << evaluated;
  // The tool puts a leading = on the formula it was given. AVERAGE of 1200 and 300 is 750.
  EXPECT_EQ(evaluated["formula"], "=AVERAGE(B2:B3)");
  // Compared as a number: 750 and 750.0 are the same answer.
  EXPECT_EQ(evaluated["result"], J(750.0)) << tabryn::json::to_compact_text(evaluated);
  auto [functions_error, functions] = client.tool("list_functions", J{{"search", "average"}});
  ASSERT_FALSE(functions_error) << functions;
  ASSERT_TRUE(functions.is_array()) << functions;
  bool average = false;
  for (const J& f : functions) average = average || f["name"] == "AVERAGE";
  EXPECT_TRUE(average) << tabryn::json::to_compact_text(functions);
  J all_functions = client.request("resources/read", J{{"uri", "tabryn://functions"}});
  ASSERT_TRUE(all_functions.contains("result")) << tabryn::json::to_compact_text(all_functions);
  auto listed = tabryn::json::parse_json(all_functions["result"]["contents"][0]["text"].get<std::string>());
  // The full function list must be longer than the search result, which shows that the search
  // filtered it.
  ASSERT_TRUE(listed && listed->is_array() && listed->size() > functions.size());
  auto [unsaved_error, unsaved] = client.tool("save_workbook", J::object());
  EXPECT_TRUE(unsaved_error);
  EXPECT_EQ(unsaved, R"(save_workbook: this workbook has never been saved: pass `path` (e.g. "/tmp/book.xlsx"))");

  // The pid in the folder name keeps concurrent runs of this test from sharing files.
  const auto dir = std::filesystem::temp_directory_path() / ("tabryn_mcp_e2e_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "book.json").string();
  auto [save_error, saved] = client.tool("save_workbook", J{{"path", path}});
  ASSERT_FALSE(save_error) << saved;
  ASSERT_TRUE(std::filesystem::exists(path));
  auto [open_error, opened] = client.tool("open_workbook", J{{"path", path}});
  ASSERT_FALSE(open_error) << opened;
  auto [inspect_error, inspected] = client.tool("inspect_workbook", J::object());
  ASSERT_FALSE(inspect_error) << inspected;
  EXPECT_EQ(inspected["path"], path);
  auto [formulas_error, formulas] = client.tool("read_range", J{{"range", "B2:B4"}, {"formulas", true}});
  ASSERT_FALSE(formulas_error) << formulas;
  // After the reopen, formulas: true returns B4's formula text instead of its value, so the
  // formula survived the save.
  EXPECT_EQ(tabryn::json::to_compact_text(formulas["values"]), R"~([[1200.0],[300.0],["=SUM(B2:B3)"]])~");
  // Saving the reopened workbook without a path writes its own file.
  auto [resave_error, resaved] = client.tool("save_workbook", J::object());
  EXPECT_FALSE(resave_error) << resaved;

  // An unknown command is reported as a tool error in the result text, not as a JSON-RPC error.
  auto [unknown_error, unknown] = client.tool("execute_command", J{{"command", "no.such"}});
  EXPECT_TRUE(unknown_error);
  EXPECT_EQ(unknown, "execute_command: unknown command `no.such`");
  J resource = client.request("resources/read", J{{"uri", "tabryn://commands"}});
  EXPECT_EQ(resource["result"]["contents"][0]["mimeType"], "application/json");

  std::string out, err;
  // out holds only what read_line did not consume, so an empty out means nothing came after the
  // last reply.
  EXPECT_EQ(child.finish(out, err), 0);
  EXPECT_EQ(out, "");
  std::filesystem::remove_all(dir);
}

// Copy returns the block as tab-separated rows, each ended by a newline. Pasting at E1 fills a
// block the same size as the copy, E1:F2.
TEST(McpEndToEnd, ClipboardThroughExecuteCommand) {
  Child child({"mcp"});
  ASSERT_TRUE(child.started());
  Client client(child);
  auto [new_error, created] = client.start_with_workbook();
  ASSERT_FALSE(new_error) << created;
  client.tool("write_range", J::parse(R"({"range":"B2","values":[[1,2],[3,4]]})"));
  auto [copy_error, copied] =
      client.tool("execute_command", J{{"command", "edit.copy"}, {"params", J{{"range", "B2:C3"}}}});
  ASSERT_FALSE(copy_error) << copied;
  EXPECT_EQ(tabryn::json::to_compact_text(copied), R"({"range":"B2:C3","text":"1\t2\n3\t4\n"})");
  auto [paste_error, pasted] =
      client.tool("execute_command", J{{"command", "edit.paste"}, {"params", J{{"at", "E1"}}}});
  ASSERT_FALSE(paste_error) << pasted;
  EXPECT_EQ(tabryn::json::to_compact_text(pasted), R"({"pasted":"E1:F2"})");
  auto [read_error, read] = client.tool("read_range", J{{"range", "E1:F2"}});
  ASSERT_FALSE(read_error) << read;
  EXPECT_EQ(tabryn::json::to_compact_text(read["values"]), R"([[1.0,2.0],[3.0,4.0]])");
  // These two commands take no params and must still succeed.
  for (const char* id : {"edit.clearClipboard", "edit.formatPainter"}) {
    auto [error, result] = client.tool("execute_command", J{{"command", id}});
    EXPECT_FALSE(error) << id << ": " << result;
  }
  std::string out, err;
  EXPECT_EQ(child.finish(out, err), 0);
}

// Table1 covers A1:C4. Turning on the total row fills row 5, the first row below the table: it
// gets a Total label in A and a SUBTOTAL over the Cost column in C.
TEST(McpEndToEnd, TablesAndChartsThroughTheirTools) {
  Child child({"mcp"});
  ASSERT_TRUE(child.started());
  Client client(child);
  auto [new_error, created] = client.start_with_workbook();
  ASSERT_FALSE(new_error) << created;
  client.tool("write_range",
              J::parse(R"({"range":"A1","values":[["Month","Sales","Cost"],["Jan",1,2],["Feb",3,4],["Mar",5,6]]})"));
  auto [table_error, table] = client.tool("create_table", J{{"range", "A1:C4"}});
  ASSERT_FALSE(table_error) << table;
  EXPECT_EQ(tabryn::json::to_compact_text(table), R"({"range":"A1:C4","table":"Table1"})");
  auto [chart_error, chart] = client.tool("insert_chart", J{{"range", "A1:B4"}, {"type", "pie"}});
  ASSERT_FALSE(chart_error) << chart;
  EXPECT_EQ(tabryn::json::to_compact_text(chart), R"({"chart":2})");
  auto [total_error, total] = client.tool(
      "execute_command", J{{"command", "table.totalRow"}, {"params", J{{"table", "Table1"}, {"on", true}}}});
  ASSERT_FALSE(total_error) << total;
  auto [read_error, read] = client.tool("read_range", J{{"range", "A5:C5"}, {"formulas", true}});
  ASSERT_FALSE(read_error) << read;
  EXPECT_EQ(tabryn::json::to_compact_text(read["values"]), R"~([["Total",null,"=SUBTOTAL(109,Table1[Cost])"]])~");
  // B2:D9 shares B2:C4 with Table1, so the second table is refused with the engine's message.
  auto [again_error, again] = client.tool("create_table", J{{"range", "B2:D9"}});
  EXPECT_TRUE(again_error);
  EXPECT_EQ(again, "create_table: A table can't overlap another table.");
  std::string out, err;
  EXPECT_EQ(child.finish(out, err), 0);
}

// Each print command is checked only for one member of its result, not for its contents. The
// two-row sheet prints on one page, so asking for page 2 fails.
TEST(McpEndToEnd, PrintCommandsThroughExecuteCommand) {
  Child child({"mcp"});
  ASSERT_TRUE(child.started());
  Client client(child);
  auto [new_error, created] = client.start_with_workbook();
  ASSERT_FALSE(new_error) << created;
  client.tool("write_range", J::parse(R"({"range":"A1","values":[["Item","Price"],["Apple",1.25]]})"));
  struct Case {
    const char* command;
    J params;
    const char* member;  // a member the result must have
  };
  const Case cases[] = {
      {"pageLayout.pageSetup", J{{"scale", 72.5}}, "scale"},
      {"file.printPreview", J{{"page", 1}}, "page"},
      {"file.exportPdf", J::object(), "base64"},
      {"file.print", J::object(), "base64"},
  };
  for (const Case& c : cases) {
    auto [error, result] = client.tool("execute_command", J{{"command", c.command}, {"params", c.params}});
    ASSERT_FALSE(error) << c.command << ": " << result;
    EXPECT_TRUE(result.contains(c.member)) << c.command << ": " << result;
  }
  auto [page_error, page] = client.tool("execute_command", J{{"command", "file.printPreview"}, {"params", J{{"page", 2}}}});
  EXPECT_TRUE(page_error);
  EXPECT_EQ(page, "execute_command: invalid parameters for `file.printPreview`: there are only 1 pages");
  std::string out, err;
  EXPECT_EQ(child.finish(out, err), 0);
}

// Every case must exit 1 with nothing on stdout and the exact message on stderr, and missing
// positional arguments also print the usage text. The port comes from closed_port, so each
// connection is refused, and a port written as +N appears unchanged in the error and its hint.
TEST(McpEndToEnd, SubcommandErrors) {
  const uint16_t port = closed_port();
  const std::string p = std::to_string(port);
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::string usage = std::string(tabryn::cli::kUsage);
  const Case cases[] = {
      {{"mcp", "extra"}, "tabryn-cli: unexpected argument `extra`\n"},
      {{"mcp", "--json"}, "tabryn-cli: unknown option --json\n"},
      {{"mcp", "--connect"}, "tabryn-cli: --connect needs a value\n"},
      {{"mcp", "--connect", p, "--in", "/nonexistent/book.json"},
       "tabryn-cli: cannot connect to the Morvane Sheet app at 127.0.0.1:" + p +
           ": Connection refused (start it with `tabryn --control PORT`)\n"},
      {{"send"}, "tabryn-cli: missing <port>\n" + usage + "\n"},
      {{"send", p}, "tabryn-cli: missing <method>\n" + usage + "\n"},
      {{"send", p, "ping", "[1,2]", "more"}, "tabryn-cli: unexpected argument `more`\n"},
      {{"send", "+" + p, "ping"},
       "tabryn-cli: cannot connect to the Morvane Sheet app at 127.0.0.1:+" + p +
           ": Connection refused (start it with `tabryn --control +" + p + "`)\n"},
  };
  for (const Case& c : cases) {
    // Names each case by its second argument when there is one, because the subcommand alone does
    // not tell the cases apart.
    SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : c.args[0]);
    Outcome r = run(c.args);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  // This case has both bad JSON params and an extra argument, and the JSON error is the one
  // reported.
  Outcome bad_json = run({"send", p, "ping", "{bad", "more"});
  EXPECT_EQ(bad_json.code, 1);
  EXPECT_TRUE(bad_json.err.starts_with("tabryn-cli: bad JSON params: ")) << bad_json.err;
}

TEST(McpEndToEnd, SendAgainstTheControlChannel) {
  LoopbackServer server([](const std::string& line) {
    if (line.find("\"reject\"") != std::string::npos) return ServerReply{R"({"id":1,"ok":false,"error":"no such thing"})"};
    if (line.find("\"nothing\"") != std::string::npos) return ServerReply{R"({"id":1,"ok":true,"result":null})"};
    return ServerReply{R"({"id":1,"ok":true,"result":{"b":[],"a":{"x":1.5}}})"};
  });
  const std::string p = std::to_string(server.port());
  Outcome ok = run({"send", p, "sheet.read", "[1,2]"});
  EXPECT_EQ(ok.code, 0) << ok.err;
  // The result is printed indented by two spaces, with members sorted so that a comes before b.
  EXPECT_EQ(ok.out, "{\n  \"a\": {\n    \"x\": 1.5\n  },\n  \"b\": []\n}\n");
  Outcome rejected = run({"send", p, "reject"});
  EXPECT_EQ(rejected.code, 1);
  EXPECT_EQ(rejected.out, "");
  EXPECT_EQ(rejected.err, "tabryn-cli: no such thing\n");
  Outcome null_result = run({"send", p, "nothing", "null"});
  EXPECT_EQ(null_result.out, "null\n");
  // Each send makes its own request numbered 1. Omitted params are sent as an empty object, while
  // the text null is sent as JSON null.
  auto lines = server.lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], R"({"id":1,"method":"sheet.read","params":[1,2]})");
  EXPECT_EQ(lines[1], R"({"id":1,"method":"reject","params":{}})");
  EXPECT_EQ(lines[2], R"({"id":1,"method":"nothing","params":null})");
}

// In connected mode a tool call is forwarded as one engine.execute request, wrapping the command
// cell.set and the tool's own arguments. The program's result comes back as the tool result.
TEST(McpEndToEnd, ConnectedModeForwardsToTheProgram) {
  LoopbackServer server([](const std::string&) { return ServerReply{R"({"ok":true,"result":{"cell":"A1"}})"}; });
  const std::string p = std::to_string(server.port());
  Child child({"mcp", "--connect", p});
  ASSERT_TRUE(child.started());
  Client client(child);
  // initialize is sent here with empty params; the instructions end by naming the connected
  // backend and its port.
  J init = client.request("initialize", J::object());
  const std::string instructions = init["result"]["instructions"];
  EXPECT_TRUE(instructions.ends_with(" Backend: connected to the Tabryn app at 127.0.0.1:" + p + ".")) << instructions;
  auto [error, result] = client.tool("set_cell", J{{"cell", "A1"}, {"input", 5}});
  EXPECT_FALSE(error);
  EXPECT_EQ(tabryn::json::to_compact_text(result), R"({"cell":"A1"})");
  std::string out, err;
  EXPECT_EQ(child.finish(out, err), 0);
  EXPECT_EQ(err, "tabryn-cli: MCP server on stdio (connected to the Tabryn app at 127.0.0.1:" + p + ")\n");
  ASSERT_EQ(server.lines().size(), 1u);
  EXPECT_EQ(server.lines()[0],
            R"({"id":1,"method":"engine.execute","params":{"command":"cell.set","params":{"cell":"A1","input":5}}})");
}

// First checks that a failing --in exits 1 before the banner. It then saves a new workbook through
// a one-line session, and checks that --in loads it even when --sample names no sample, and that
// --sample alone serves a named sample.
TEST(McpEndToEnd, ServesAFileOrASample) {
  Outcome missing = run({"mcp", "--in", "/nonexistent/book.json", "--sample", "sales"});
  EXPECT_EQ(missing.code, 1);
  EXPECT_TRUE(missing.err.starts_with("tabryn-cli: ")) << missing.err;
  EXPECT_EQ(missing.err.find("MCP server on stdio"), std::string::npos);

  const auto dir = std::filesystem::temp_directory_path() / ("tabryn_mcp_in_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "in.json").string();
  const std::string save = R"({"id":1,"method":"tools/call","params":{"name":"save_workbook","arguments":{"path":")" +
                           path + "\"}}}\n";
  Outcome saved = run({"mcp"}, save);
  ASSERT_NE(saved.out.find("\"isError\":false"), std::string::npos) << saved.out;
  // --in wins over --sample.
  Outcome served = run({"mcp", "--in", path, "--sample", "no-such-sample"},
                       R"({"id":1,"method":"resources/read","params":{"uri":"tabryn://workbook"}})" "\n");
  EXPECT_EQ(served.code, 0) << served.err;
  EXPECT_NE(served.out.find("in.json"), std::string::npos) << served.out;
  std::filesystem::remove_all(dir);

  Outcome sample = run({"mcp", "--sample", "sales"},
                       "{\"id\":1,\"method\":\"tools/call\",\"params\":{\"name\":\"inspect_workbook\"}}\n");
  EXPECT_EQ(sample.code, 0) << sample.err;
  EXPECT_NE(sample.out.find("\"isError\":false"), std::string::npos) << sample.out;
  EXPECT_NE(sample.out.find("Quarterly Sales Dashboard"), std::string::npos) << sample.out;

  // Sample names are case-sensitive here: Budget is unknown, while budget is served in the next
  // test.
  Outcome unknown = run({"mcp", "--sample", "Budget"});
  EXPECT_EQ(unknown.code, 1);
  EXPECT_EQ(unknown.err, "tabryn-cli: invalid parameters for `file.new`: unknown sample `Budget`\n");
}

// Reads row 15 at once, with no handshake, relying on the sample's own formulas. The third value
// is 4265 - 4382.2 = -117.2, and the fourth is the ratio 4382.2 / 4265.
TEST(McpEndToEnd, ServesTheBudgetSample) {
  Child child({"mcp", "--sample", "budget"});
  ASSERT_TRUE(child.started());
  Client client(child);
  auto [error, read] = client.tool("read_range", J{{"range", "C15:F15"}});
  ASSERT_FALSE(error) << read;
  const J& row = read["values"][0];
  ASSERT_EQ(row.size(), 4u) << read;
  const double expected[] = {4265, 4382.2, -117.2, 4382.2 / 4265};
  // Compared within 1e-9 because the values are computed and may not be exact in binary.
  for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(row[i].get<double>(), expected[i], 1e-9) << i;
  std::string out, err;
  EXPECT_EQ(child.finish(out, err), 0) << err;
  EXPECT_EQ(err, "tabryn-cli: MCP server on stdio (headless (in-process engine, no window))\n");
}

}  // namespace
