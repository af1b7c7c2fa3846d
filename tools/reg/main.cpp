// reg: the registry command on the prefix's hive (see reg_tool.h).
#include <iostream>

#include "tools/reg/reg_tool.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return rv::regtool::RunReg(args, std::cin, std::cout, std::cerr);
}
