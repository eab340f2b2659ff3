#include "platform/init.h"
#include "dravo/dravo_run.h"

int main(int argc, char** argv) {
  platform::InitPlatform(argc, argv);
  return dravo::RunDravo();
}
