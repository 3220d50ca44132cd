/*
 * Hands the host platform to the run and exits with its status.
 */
#include "platform/host_platform.h"
#include "run/driver.h"

int main(int argc, char** argv) {
  // Must outlive the run, which only borrows it.
  auto platform = dravix::make_host_platform();
  return dravix::run(argc, argv, *platform);
}
