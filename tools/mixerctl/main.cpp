// mixerctl: the mixer command (see mixerctl.h).
#include <iostream>

#include "tools/mixerctl/mixerctl.h"

int main(int argc, char** argv) {
  return rv::mixerctl::Run({argv + 1, argv + argc}, std::cout, std::cerr);
}
