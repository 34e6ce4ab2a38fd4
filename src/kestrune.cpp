#include <cstdio>
#include <cstdlib>

#include "app/main.h"

int main(int argc, char** argv) {
  int status = client_main(argc, argv);
  // The network thread is detached and may still be running: end the process
  // without running static destructors under it.
  std::fflush(nullptr);
  std::_Exit(status);
}
