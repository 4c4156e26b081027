/*
 * Passes the process's arguments to `host_main` and returns its exit code.
 */
#include "host/startup/host_main.h"
#include "os/environment.h"

int main(int argc, char** argv) {
  return velmorak::host::host_main(velmorak::os::arguments(argc, argv));
}
