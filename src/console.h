// The run on this system's console: standard input and output as the
// platform gives them to the tool.
#ifndef KV1SNDX_CONSOLE_H
#define KV1SNDX_CONSOLE_H

namespace kv1sndx {

// Runs the tool on the process's own console, files and arguments (`argv`,
// `argc` of them with the program's name first); returns the exit status.
int runconsole(int argc, char** argv);

}  // namespace kv1sndx

#endif
