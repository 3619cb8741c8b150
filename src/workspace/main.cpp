/*
 * Process entry point; the exit code is whatever runProgram returns.
 */
#include "workspace/program.h"

int main(int argc, char **argv)
{
    return ad::app::runProgram(argc, argv);
}
