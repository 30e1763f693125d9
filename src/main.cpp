#include "console.h"

int main() { return kv1sndx::runconsole(); }
