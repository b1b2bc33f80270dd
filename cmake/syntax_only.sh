#!/bin/sh
# Compiler launcher of the one-batch checks (cmake/QvUnity.cmake): runs the
# compile command as a syntax check only, then leaves an empty object where
# the command would have written one, so the build tool counts the check as
# done and repeats it only when one of its sources or headers changes.
set -e
out=
previous=
for arg in "$@"; do
  if [ "$previous" = "-o" ]; then out=$arg; fi
  previous=$arg
done
"$@" -fsyntax-only
: >"$out"
