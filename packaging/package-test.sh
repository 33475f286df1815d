#!/usr/bin/env bash
# The package test: builds the Debian package from the build folder into a
# temporary folder, checks what it holds, validates its desktop entry,
# metainfo, manual pages and its lintian report (no errors), unpacks it into a
# temporary root and runs the programs from there.
# usage: package-test.sh BUILD_DIR VERSION
set -uo pipefail
build=$(cd "$1" && pwd)
version=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for tool in cpack dpkg-deb desktop-file-validate appstreamcli man lintian zsh; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/install-deps.sh installs it)"; exit 1; }
done

# The package, built as make package builds it, but into the temporary folder.
if ! cpack --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1; then
  cat "$tmp/cpack.log"
  echo "FAIL: cpack"
  exit 1
fi
deb=$(ls "$tmp"/out/kxcomm_"$version"_*.deb 2>/dev/null)
[ -f "$deb" ] || { ls "$tmp/out"; echo "FAIL: no kxcomm_${version}_ARCH.deb"; exit 1; }
echo "built $(basename "$deb")"

# Its files, exactly.
expected="./usr/bin/kxcomm
./usr/bin/kxctl
./usr/bin/kxsim
./usr/lib/systemd/system/kxctl-serve@.service
./usr/share/applications/kxcomm.desktop
./usr/share/bash-completion/completions/kxctl
./usr/share/doc/kxcomm/changelog.gz
./usr/share/doc/kxcomm/copyright
./usr/share/doc/kxcomm/examples/serve-COM3.conf
./usr/share/icons/hicolor/128x128/apps/kxcomm.png
./usr/share/icons/hicolor/48x48/apps/kxcomm.png
./usr/share/icons/hicolor/scalable/apps/kxcomm.svg
./usr/share/man/man1/kxcomm.1.gz
./usr/share/man/man1/kxctl.1.gz
./usr/share/man/man1/kxsim.1.gz
./usr/share/metainfo/com.norvik.kxcomm.metainfo.xml
./usr/share/zsh/vendor-completions/_kxctl"
actual=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)
if [ "$actual" != "$expected" ]; then
  diff <(echo "$expected") <(echo "$actual")
  fail "the package's file list differs (< expected, > found)"
fi
# cmake --install puts the same files under another prefix.
DESTDIR="$tmp/local" cmake --install "$build" --prefix /usr/local >/dev/null || fail "cmake --install"
installed=$(cd "$tmp/local/usr/local" && find . -type f | sort | sed 's|^\./|./usr/|')
[ "$installed" = "$expected" ] || { diff <(echo "$expected") <(echo "$installed"); fail "cmake --install installs other files"; }

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
case $depends in
*libqt6core6*libc6* | *libc6*libqt6core6*) ;;
*) fail "Depends was not computed from the programs' libraries: '$depends'" ;;
esac

root=$tmp/root
dpkg-deb -x "$deb" "$root" || { echo "FAIL: dpkg-deb -x"; exit 1; }
share=$root/usr/share

desktop-file-validate "$share/applications/kxcomm.desktop" || fail "desktop-file-validate"
# The service runs the packaged kxctl, as a user of its own in dialout.
unit=$root/usr/lib/systemd/system/kxctl-serve@.service
grep -qx 'ExecStart=/usr/bin/kxctl serve $KXCTL_SERVE_OPTS' "$unit" || fail "kxctl-serve@.service: ExecStart"
grep -qx 'SupplementaryGroups=dialout' "$unit" || fail "kxctl-serve@.service: dialout"
appstreamcli validate --no-net "$share/metainfo/com.norvik.kxcomm.metainfo.xml" || fail "appstreamcli validate"
for icon in 48 128; do
  file "$share/icons/hicolor/${icon}x${icon}/apps/kxcomm.png" | grep -q "PNG image data, $icon x $icon" ||
    fail "icon ${icon}x${icon} is not a ${icon} px PNG"
done
grep -q '<svg' "$share/icons/hicolor/scalable/apps/kxcomm.svg" || fail "the scalable icon is not an SVG"

# Each page formats without a warning and holds its program's commands.
for prog in kxcomm kxctl kxsim; do
  page=$share/man/man1/$prog.1.gz
  out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>"$tmp/man.err")
  if [ $? -ne 0 ] || [ -s "$tmp/man.err" ]; then
    cat "$tmp/man.err"
    fail "man -l $prog.1.gz"
  fi
  for want in NAME SYNOPSIS DESCRIPTION "$prog"; do
    grep -q -- "$want" <<<"$out" || fail "$prog(1) lacks $want"
  done
done
# The date is the release's, from the change log, and the footer fits 80 columns.
released=$(zcat "$share/doc/kxcomm/changelog.gz" | sed -n 's/^ -- .*>  //p' | head -1)
released=$(date -u -d "$released" +%Y-%m-%d)
for prog in kxcomm kxctl kxsim; do
  page=$share/man/man1/$prog.1.gz
  zcat "$page" | grep -q "^\.TH ${prog^^} 1 \"$released\" " || fail "$prog(1) is not dated $released: $(zcat "$page" | grep '^\.TH')"
  footer=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null | tail -1)
  [ ${#footer} -le 80 ] && [[ $footer == *"$released"*"${prog^^}(1)" ]] || fail "$prog(1)'s footer: '$footer'"
done
for prog in kxctl kxsim; do
  out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$share/man/man1/$prog.1.gz" 2>/dev/null)
  for want in "EXIT STATUS" ENVIRONMENT KX_PORTS_DIR; do
    grep -q -- "^$want\|^       $want" <<<"$out" || fail "$prog(1) lacks $want"
  done
done
# Two builds of one commit make the same page; SOURCE_DATE_EPOCH sets its date.
for n in 1 2; do
  SOURCE_DATE_EPOCH=86400 cmake -DPROGRAM="$root/usr/bin/kxsim" -DNAME=kxsim -DSUMMARY=s -DSOURCE="kxcomm $version" \
    -DDATE=2000-01-01 -DOUT="$tmp/kxsim.$n.1" -P "$(dirname "$0")/manpage.cmake" || fail "manpage.cmake"
done
cmp -s "$tmp/kxsim.1.1" "$tmp/kxsim.2.1" || fail "two runs of manpage.cmake made different pages"
grep -q '^\.TH KXSIM 1 "1970-01-02" ' "$tmp/kxsim.1.1" || fail "SOURCE_DATE_EPOCH does not date the page"
man_kxctl=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$share/man/man1/kxctl.1.gz" 2>/dev/null)
for want in "--port N" "par show FILE" "monitor --address" "--reply-timeout MS"; do
  grep -q -- "$want" <<<"$man_kxctl" || fail "kxctl(1) lacks '$want'"
done

echo "--- lintian"
lintian --tag-display-limit 0 "$deb" >"$tmp/lintian.txt" 2>&1
cat "$tmp/lintian.txt"
if grep -q '^E:' "$tmp/lintian.txt"; then
  fail "lintian reports errors"
fi

# The programs run from the unpacked root and print the version.
for prog in kxcomm kxctl kxsim; do
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= "$root/usr/bin/$prog" --version 2>&1)
  echo "$out"
  [[ $out =~ ^$prog\ $version( \(commit [0-9a-f]+(-dirty)?\))?$ ]] || fail "$prog --version printed '$out'"
done

# Completion: bash and zsh offer the same, from the installed kxctl's table.
complete_bash() {
  PATH="$root/usr/bin:$PATH" bash -c '
    source "$1"; shift
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMPREPLY=()
    _kxctl
    ((${#COMPREPLY[@]} == 0)) || printf "%s\n" "${COMPREPLY[@]}"' _ "$share/bash-completion/completions/kxctl" "$@" | sort | tr '\n' ' '
}
# zsh's completion system needs a terminal; its two builtins the function
# calls are stood in for: compadd prints what matches the word, _files the glob.
complete_zsh() {
  PATH="$root/usr/bin:$PATH" zsh -f -c '
    compadd() {
      while [[ $1 == -* && $1 != -- ]]; do shift; done; [[ $1 == -- ]] && shift
      local x; for x in "$@"; do [[ $x == ${words[CURRENT]}* ]] && print -r -- "$x"; done
    }
    _files() { print -r -- "FILES $2"; }
    script=$1; shift; words=("$@"); CURRENT=$#
    source $script' _ "$share/zsh/vendor-completions/_kxctl" "$@" | sort | tr '\n' ' '
}
expect_completion() {  # WANTED_BASH WANTED_ZSH WORDS...
  local bash_want=$1 zsh_want=$2 got
  shift 2
  got=$(complete_bash "$@")
  [ "$got" = "$bash_want" ] || fail "bash: $* <TAB> gave '$got', not '$bash_want'"
  got=$(cd "$tmp/files" && complete_zsh "$@")
  [ "$got" = "$zsh_want" ] || fail "zsh: $* <TAB> gave '$got', not '$zsh_want'"
}
mkdir -p "$tmp/files/folder" && touch "$tmp/files/oven.par" "$tmp/files/notes.txt" "$tmp/files/panel.m\$s"
# bash offers                            zsh offers                words
expect_completion "par params ports "     "par params ports "       kxctl p
expect_completion "diff show "            "diff show "              kxctl par ""
expect_completion "--cycles "             "--cycles "               kxctl monitor --c
expect_completion "--json "               "--json "                 kxctl menu show --j
expect_completion ""                      ""                        kxctl menu read --j
expect_completion "scan "                 "scan "                   kxctl --json s
expect_completion "Initial\\ setting "    "Initial setting "        kxctl menu set --level I
expect_completion "--reply-timeout "      "--reply-timeout "        kxctl send --r
got=$(cd "$tmp/files" && complete_bash kxctl par show "")
[ "$got" = "folder oven.par " ] || fail "bash: kxctl par show <TAB> gave '$got'"
got=$(cd "$tmp/files" && complete_bash kxctl menu show "")
[ "$got" = "folder panel.m\$s " ] || fail "bash: kxctl menu show <TAB> gave '$got'"
got=$(complete_zsh kxctl menu show "")
[ "$got" = "FILES *.m\$s " ] || fail "zsh: kxctl menu show <TAB> gave '$got'"

[ $failures -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "package OK"
