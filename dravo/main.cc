/*
 * Sets up the platform first, then runs Dravo with a fresh environment.
 */
#include "common/env.h"
#include "dravo/dravo_run.h"
#include "platform/init.h"

int main(int argc, char** argv) {
  platform::InitPlatform(argc, argv);
  common::Env env;
  return dravo::RunDravo(env);
}
