#!/usr/bin/env bash
# Fails when a source file includes a header from a src/ folder that its library may not
# use. The allowed folders are the DEPS of picboard_subsystem() in each folder's
# CMakeLists.txt, so the link lists and this rule are one list. Tests, benchmarks and fuzz
# targets may include any folder.
set -euo pipefail
cd "$(dirname "$0")/../src"
status=0
for cmake in */CMakeLists.txt; do
  folder=${cmake%/CMakeLists.txt}
  deps=$(tr '\n' ' ' <"$cmake" | grep -oP 'picboard_subsystem\(\s*\w+\s+DEPS\s+\K[^)]*' |
    sed -E 's/\b(QT|PRIVATE_LIBS)\b.*//' || true)
  allowed=" $folder $deps "
  while IFS=: read -r file line target; do
    dep=${target%%/*}
    if [ ! -d "$dep" ]; then continue; fi
    case "$allowed" in
    *" $dep "*) ;;
    *)
      echo "$file:$line: includes $target, but $folder may include only:$allowed"
      status=1
      ;;
    esac
  done < <(grep -noE '^#include "[a-z]+/[A-Za-z0-9_]+\.h"' "$folder"/*.h "$folder"/*.cpp |
    sed -E 's/#include "(.*)"/\1/')
done
[ $status -eq 0 ] && echo "includes: every folder includes only the folders it links"
exit $status
