// The desktop program's entry.
#include <string>
#include <vector>

#include "startup.h"

int main(int argc, char** argv) {
  std::vector<std::string> args;
  // Starts at 1 to leave out argv[0], the program's own name, so run sees only the given
  // arguments.
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return tabryn::app::run(args);
}
