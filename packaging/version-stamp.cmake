# Writes the source that holds the program's version and the commit it is
# built from. Runs at every build, so the commit is never stale; the file is
# only rewritten when its text changes, so an unchanged checkout rebuilds nothing.
# cmake -DSOURCE_DIR=... -DVERSION=... -DOUT=... -P version-stamp.cmake
set(commit "")
find_program(GIT_EXECUTABLE git)
if(GIT_EXECUTABLE AND EXISTS "${SOURCE_DIR}/.git")
  execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" rev-parse --short=12 HEAD
                  OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    set(commit "")
  elseif(commit)
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" status --porcelain --untracked-files=no
                    OUTPUT_VARIABLE changes ERROR_QUIET RESULT_VARIABLE rc)
    if(rc EQUAL 0 AND NOT changes STREQUAL "")
      string(APPEND commit "-dirty")
    endif()
  endif()
endif()
set(text "// Written by version-stamp.cmake at build time.
#include \"packaging/ProgramVersion.h\"

namespace kx {
const char* ProgramVersion() { return \"${VERSION}\"; }
const char* ProgramCommit() { return \"${commit}\"; }
}  // namespace kx
")
set(old "")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUT}" "${text}")
endif()
