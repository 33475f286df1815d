// The version of kxcomm, kxctl and kxsim: the project's version, set in one
// place (the top CMakeLists.txt), and the commit they were built from.
#pragma once

#include <string>

namespace kx {

// "1.0.0.17"
const char* ProgramVersion();
// The commit the build came from ("3f2a9c1d0b7e", "-dirty" appended when the
// checkout had changes); empty when built from sources outside a checkout.
const char* ProgramCommit();
// What `PROGRAM --version` prints: "kxctl 1.0.0.17 (commit 3f2a9c1d0b7e)".
std::string VersionLine(const char* program);

}  // namespace kx
