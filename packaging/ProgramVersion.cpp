/*
 * Joins program name, version and, if known, the commit into one line of text.
 */
#include "ProgramVersion.h"

namespace kx {

std::string VersionLine(const char* program)
{
    std::string line = std::string(program) + ' ' + ProgramVersion();
    const std::string commit = ProgramCommit();
    if (!commit.empty())
        line += " (commit " + commit + ')';
    return line;
}

}  // namespace kx
