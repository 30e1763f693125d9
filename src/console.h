// The run on this system's console: standard input and output as the
// platform gives them to the tool.
#ifndef KV1SNDX_CONSOLE_H
#define KV1SNDX_CONSOLE_H

namespace kv1sndx {

// Runs the extraction on the process's own console and files; returns the
// exit status.
int runconsole();

}  // namespace kv1sndx

#endif
