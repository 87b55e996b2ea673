/*
 * Passes the command line to run_surfgram, whose result becomes the exit status.
 */
#include <cstdio>

#include "cli/run.h"

int main(int argc, char** argv) { return surfgram::run_surfgram(argc, argv, stdout); }
