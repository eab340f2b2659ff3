/*
 * Initializes the platform, then returns RunKelvo's result as exit status.
 */
#include "common/env.h"
#include "kelvo/kelvo_run.h"
#include "platform/init.h"

int main(int argc, char** argv) {
  platform::InitPlatform(argc, argv);
  common::Env env;
  return kelvo::RunKelvo(env);
}
