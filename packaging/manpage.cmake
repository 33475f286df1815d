# Makes a manual page from a program's own --help and --version, the way the
# help is laid out by kxcomm, kxctl and kxsim:
#   usage: PROG ...            synopsis (lines indented under it continue it, "PROG ..." starts another)
#   Heading:                   a subsection; "exit status:", "environment:" and
#                              "files:" are sections of their own after the description
#     TERM   text              a tagged paragraph (deeper lines continue the text)
#     TERM                     a tagged paragraph whose text is on the deeper lines below
#         text
#   other lines                running text; a blank line ends a paragraph
# cmake -DPROGRAM=path -DNAME=kxctl -DSUMMARY="one line" -DSOURCE="kxcomm 1.2.3" -DDATE=2026-12-15
#       -DOUT=kxctl.1 [-DMORE_HELP="--make-firmware;--help" -DMORE_TITLE="..."] [-DSEE_ALSO="kxcomm;kxsim"]
#       -P manpage.cmake
# DATE is the release's, from the change log; SOURCE_DATE_EPOCH, when set, wins.
# The page holds nothing else that changes between two builds of one commit.
cmake_minimum_required(VERSION 3.21)

# A sanitizer build's programs must not fail the build on an exit-time report.
set(ENV{ASAN_OPTIONS} "detect_leaks=0")
set(ENV{QT_QPA_PLATFORM} "offscreen")

function(run_help out)
  execute_process(COMMAND "${PROGRAM}" ${ARGN} OUTPUT_VARIABLE text ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR text STREQUAL "")
    message(FATAL_ERROR "${PROGRAM} ${ARGN} failed (${rc}): ${err}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The help is split into a CMake list of lines; brackets and semicolons, which
# lists treat specially, stand in as control characters of the same width
# (so text columns stay put) until the text is written out.
string(ASCII 1 LBR)
string(ASCII 2 RBR)
string(ASCII 3 SEMI)

# Roff: a backslash and minus signs escaped, a line never starting with a control character.
function(roff out text)
  string(REPLACE "${LBR}" "[" text "${text}")
  string(REPLACE "${RBR}" "]" text "${text}")
  string(REPLACE "${SEMI}" ";" text "${text}")
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  if(text MATCHES "^[.']")
    set(text "\\&${text}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(indent_of out line)
  string(STRIP "${line}" stripped)
  set(n 0)
  if(NOT stripped STREQUAL "")
    string(FIND "${line}" "${stripped}" n)
  endif()
  set(${out} ${n} PARENT_SCOPE)
endfunction()

# Formats one help text (everything but its synopsis goes to BODY, the
# synopsis to SYNOPSIS) into the caller's variables.
function(format_help text)
  string(REPLACE "[" "${LBR}" text "${text}")
  string(REPLACE "]" "${RBR}" text "${text}")
  string(REPLACE ";" "${SEMI}" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(body "")
  set(sections "")
  set(target body)
  set(synopsis "${SYNOPSIS}")
  set(state text)   # text | usage | item
  set(in_paragraph FALSE)
  set(last_indented FALSE)
  set(item_indent 0)
  list(LENGTH lines count)
  set(i 0)
  while(i LESS count)
    list(GET lines ${i} line)
    string(REGEX REPLACE " +$" "" line "${line}")
    math(EXPR next "${i} + 1")
    set(next_line "")
    if(next LESS count)
      list(GET lines ${next} next_line)
    endif()
    indent_of(ind "${line}")
    indent_of(next_ind "${next_line}")
    string(STRIP "${line}" stripped)

    if(stripped STREQUAL "")
      set(state text)
      set(in_paragraph FALSE)
    elseif(line MATCHES "^usage: +(.*)$")
      set(state usage)
      roff(r "${CMAKE_MATCH_1}")
      string(APPEND synopsis ".br\n${r}\n")
    elseif(state STREQUAL "usage" AND ind GREATER 6)
      # Under "usage: ": another form of the command, or the last one continued.
      roff(r "${stripped}")
      if(stripped MATCHES "^${NAME} ")
        string(APPEND synopsis ".br\n${r}\n")
      else()
        string(APPEND synopsis "    ${r}\n")
      endif()
    elseif(ind EQUAL 0 AND stripped MATCHES "^(exit status|environment|files):$")
      # A section of its own: what follows it belongs there.
      string(TOUPPER "${CMAKE_MATCH_1}" heading)
      set(target sections)
      string(APPEND sections ".SH \"${heading}\"\n")
      set(state text)
      set(in_paragraph FALSE)
    elseif(ind EQUAL 0 AND stripped MATCHES ":$")
      string(REGEX REPLACE ":$" "" heading "${stripped}")
      string(SUBSTRING "${heading}" 0 1 first)
      string(TOUPPER "${first}" first)
      string(SUBSTRING "${heading}" 1 -1 rest)
      roff(r "${first}${rest}")
      string(APPEND ${target} ".SS \"${r}\"\n")
      set(state text)
      set(in_paragraph FALSE)
    elseif(state STREQUAL "item" AND ind GREATER item_indent)
      roff(r "${stripped}")
      string(APPEND ${target} "${r}\n")
    elseif(ind GREATER 0 AND next_ind GREATER ind AND NOT next_line STREQUAL "")
      # A term with its text on the lines below, or "TERM  text" whose text
      # column is where those lines continue it.
      string(REGEX MATCH "^( *)([^ ]|[^ ].*[^ ])  +([^ ].*)$" split "${line}")
      set(term "${stripped}")
      set(first_text "")
      if(split)
        string(LENGTH "${line}" len)
        string(LENGTH "${CMAKE_MATCH_3}" tlen)
        math(EXPR column "${len} - ${tlen}")
        if(column EQUAL next_ind)
          string(STRIP "${CMAKE_MATCH_2}" term)
          set(first_text "${CMAKE_MATCH_3}")
        endif()
      endif()
      roff(t "${term}")
      roff(r "${first_text}")
      string(APPEND ${target} ".TP\n\\fB${t}\\fR\n")
      if(NOT first_text STREQUAL "")
        string(APPEND ${target} "${r}\n")
      endif()
      set(state item)
      set(item_indent ${ind})
      set(in_paragraph FALSE)
    elseif(ind GREATER 0 AND line MATCHES "^ +([^ ]|[^ ].*[^ ])  +([^ ].*)$")
      roff(t "${CMAKE_MATCH_1}")
      roff(r "${CMAKE_MATCH_2}")
      string(APPEND ${target} ".TP\n\\fB${t}\\fR\n${r}\n")
      set(state item)
      set(item_indent ${ind})
      set(in_paragraph FALSE)
    else()
      # A line flush left after indented ones starts the next paragraph
      # ("SPEC = ..." with its lines below, then "LIST = ...").
      if(NOT in_paragraph OR (ind EQUAL 0 AND last_indented))
        string(APPEND ${target} ".PP\n")
        set(in_paragraph TRUE)
      endif()
      set(last_indented FALSE)
      if(ind GREATER 0)
        set(last_indented TRUE)
      endif()
      set(state text)
      roff(r "${stripped}")
      string(APPEND ${target} "${r}\n")
    endif()
    math(EXPR i "${i} + 1")
  endwhile()
  set(BODY "${body}" PARENT_SCOPE)
  set(SECTIONS "${sections}" PARENT_SCOPE)
  set(SYNOPSIS "${synopsis}" PARENT_SCOPE)
endfunction()

# The --version text (which names the commit) is checked, not printed: the
# footer names the package's version, so that it fits 80 columns.
run_help(version_text --version)
run_help(help_text --help)

set(SYNOPSIS "")
format_help("${help_text}")
set(main_body "${BODY}")
set(main_sections "${SECTIONS}")
set(more_body "")
string(REGEX REPLACE "^\\.br\n" "" SYNOPSIS "${SYNOPSIS}")
if(MORE_HELP)
  # A second help (kxsim --make-firmware --help) is a section of its own,
  # its usage set as it is printed.
  set(main_synopsis "${SYNOPSIS}")
  set(SYNOPSIS "")
  run_help(more_text ${MORE_HELP})
  format_help("${more_text}")
  string(REGEX REPLACE "^\\.br\n" "" SYNOPSIS "${SYNOPSIS}")
  roff(mt "${MORE_TITLE}")
  set(more_body ".SH \"${mt}\"\n.nf\n${SYNOPSIS}.fi\n${BODY}")
  set(SYNOPSIS "${main_synopsis}")
endif()

string(TOUPPER "${NAME}" upper)
if(DEFINED ENV{SOURCE_DATE_EPOCH} OR NOT DATE)
  string(TIMESTAMP date "%Y-%m-%d" UTC)
else()
  set(date "${DATE}")
endif()
roff(summary "${SUMMARY}")
roff(version_roff "${SOURCE}")
set(see "")
foreach(other ${SEE_ALSO})
  if(see)
    string(APPEND see ",\n")
  endif()
  string(APPEND see ".BR ${other} (1)")
endforeach()

set(page ".\\\" Made from `${NAME} --help` at build time.
.TH ${upper} 1 \"${date}\" \"${version_roff}\" \"User Commands\"
.SH NAME
${NAME} \\- ${summary}
.SH SYNOPSIS
.nf
${SYNOPSIS}.fi
.SH DESCRIPTION
${main_body}${more_body}${main_sections}")
if(see)
  string(APPEND page ".SH \"SEE ALSO\"\n${see}\n")
endif()
file(WRITE "${OUT}" "${page}")
