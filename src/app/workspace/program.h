#pragma once

namespace ad::app {

// The program entry: single instance, splash, long-lived forms, message loop.
int runProgram(int argc, char **argv);

} // namespace ad::app
