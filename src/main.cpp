/*
 * Hands the command line to runconsole() and returns its result as exit status.
 */
#include "console.h"

int main(int argc, char** argv) { return kv1sndx::runconsole(argc, argv); }
