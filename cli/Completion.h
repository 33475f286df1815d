// What the shell completions of kxctl (bash and zsh) offer, in one table:
// each command's actions, the options each takes with the kind of value
// they want, the files it works on and whether --json applies. Both
// completion scripts read it from `kxctl --completion-data`, so they offer
// the same and never go stale.
#pragma once

#include <cstdio>
#include <vector>

namespace kx::cli {

struct CompletionRow {
    const char* command;
    const char* action;  // "" for a command without actions
    const char* files;   // glob of the files it takes ("" none)
    // Options separated by blanks; "NAME=" takes a value that is not
    // completed, "NAME=GLOB" a file, "NAME=@LIST" a word of a list, and the
    // word LINE stands for the line options.
    const char* options;
};

const std::vector<CompletionRow>& CompletionRows();

// Prints the table, one tab-separated line each:
//   global  OPTIONS
//   action  COMMAND  ACTION|-  json|-  FILES|-  OPTIONS
//   list    NAME     WORD|WORD...  (@ports: the COM numbers `kxctl ports` lists)
void PrintCompletionData(FILE* out);

}  // namespace kx::cli
