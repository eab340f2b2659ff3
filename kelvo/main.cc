#include "kelvo/kelvo_run.h"
#include "platform/init.h"

int main(int argc, char** argv) {
  platform::InitPlatform(argc, argv);
  return kelvo::RunKelvo();
}
