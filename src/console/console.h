// The run on this system's console: standard input and output as the
// platform gives them to the tool.
#ifndef KV1SNDX_CONSOLE_H
#define KV1SNDX_CONSOLE_H

namespace kv1sndx {

// Whether the run, once done, waits for Enter before its console closes:
// only where the console was made for this process alone (a double click on
// the program, files dropped onto it) and the user types at that console.
// From a Command Prompt, PowerShell or a script, the console has other
// processes or the input is a pipe, and the run ends as it always did.
constexpr bool pausebeforeclosing(unsigned long consoleprocesses, bool inputisconsole) {
  return consoleprocesses == 1 && inputisconsole;
}

// Runs the tool on the process's own console, files and arguments (`argv`,
// `argc` of them with the program's name first); returns the exit status.
int runconsole(int argc, char** argv);

}  // namespace kv1sndx

#endif
