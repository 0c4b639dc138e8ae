#!/bin/bash
# Every layer's include path finds a header of its own layer and of each layer below it, and
# not one of any layer above; no source reaches around the include path with "../".
# Usage: upward_includes_test.sh COMPILER PATHS_FILE SOURCE_FOLDER
# PATHS_FILE: one line per layer, top layer first: "<layer> <dir>:<dir>:...".
set -u
compiler="$1" paths_file="$2" sources="$3"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

layers=() paths=()
while read -r layer dirs; do
  layers+=("$layer")
  paths+=("$dirs")
done <"$paths_file"
[[ ${#layers[@]} -ge 2 ]] || { echo "FAIL: no layers in $paths_file"; exit 1; }

# One header of each layer, the first by name.
headers=()
for layer in "${layers[@]}"; do
  header="$(cd "$sources" && find "$layer" -maxdepth 1 -name '*.h' | sort | head -n 1)"
  [[ -n $header ]] || { echo "FAIL: no header in $sources/$layer"; exit 1; }
  headers+=("$header")
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for ((user = 0; user < ${#layers[@]}; ++user)); do
  include_flags=()
  IFS=: read -r -a dirs <<<"${paths[user]}"
  for dir in "${dirs[@]}"; do include_flags+=("-I$dir"); done
  for ((used = 0; used < ${#layers[@]}; ++used)); do
    header="${headers[used]}"
    printf '#include "%s"\n' "$header" >"$work/probe.cpp"
    if "$compiler" -std=c++20 -fPIC -E -o /dev/null "${include_flags[@]}" "$work/probe.cpp" \
        2>"$work/errors"; then
      ((used >= user)) || fail "${layers[user]} includes $header from the layer above it"
    elif ((used >= user)); then
      fail "${layers[user]} cannot include $header:"; cat "$work/errors"
    elif ! grep -q "$header: No such file" "$work/errors"; then
      fail "${layers[user]} including $header fails for another reason than the path:"
      cat "$work/errors"
    fi
  done
done

if reaching="$(grep -rn '#include "\.\./' "$sources")"; then
  fail "includes that go around the layers' include paths:"; echo "$reaching"
fi

((failures == 0)) && echo "every layer sees only itself and the layers below"
exit $((failures > 0))
