#include "platform/init.h"
#include "kelvo/kelvo_run.h"

int main(int argc, char** argv) {
  platform::InitPlatform(argc, argv);
  return kelvo::RunKelvo();
}
