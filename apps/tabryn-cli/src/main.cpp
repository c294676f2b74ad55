// tabryn-cli: the command-line companion of the spreadsheet program.
#include <string>
#include <vector>

#include "cli.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return tabryn::cli::main(args);
}
