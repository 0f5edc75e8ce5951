#!/usr/bin/env bash
# Checks the wheels that build_dist.sh put in dist/ as a user would get them:
# each goes into a fresh virtual environment of its own Python, from binaries
# only (the wheel and every dependency) with nothing but that environment on
# PATH, so nothing can be compiled; then the modules are imported, the command
# line runs once, and the Python suite runs against the installed package.
source "$(dirname "$0")/setup.sh"

shopt -s nullglob
wheels=("$ROOT"/dist/brindlex-*-manylinux*.whl)
[ ${#wheels[@]} -gt 0 ] || { echo "error: no wheel in $ROOT/dist (run scripts/build_dist.sh)" >&2; exit 1; }

# check_one WHEEL: the whole check of one wheel, in its own environment.
check_one() {
  local wheel="$1" tag version python env
  tag="$(basename "$wheel" | cut -d- -f3)"          # cp312
  version="${tag:2:1}.${tag:3}"                     # 3.12
  python="$(find_python "$version")"
  env="$ROOT/build/wheel-check/$tag"
  echo "==> installed-wheel check: $(basename "$wheel") on Python $version"
  rm -rf "$env"
  "$python" -m venv "$env"
  (
    export PATH="$env/bin"
    unset PYTHONPATH
    python -m pip install -q --disable-pip-version-check --only-binary :all: \
      "$wheel" -r "$ROOT/requirements-test.txt"
    cd "$env"
    python - "$env" <<'EOF'
import importlib
import importlib.metadata
import sys
from pathlib import Path

# Every extension module the wheel holds, then the package.
env = Path(sys.argv[1]).resolve()
names = [".".join((*f.parent.parts, f.name.split(".")[0]))
         for f in importlib.metadata.files("brindlex") or [] if f.name.endswith(".so")]
assert "_brindlex" in names, names
for name in names + ["brindlex"]:
    module = importlib.import_module(name)
    where = Path(module.__file__).resolve()
    assert env in where.parents, f"{name} comes from {where}, not from {env}"
    print(f"{name}: {where}")
brindlex = importlib.import_module("brindlex")
print(f"brindlex {brindlex.__version__}: {brindlex.parse('<a><b/></a>').root!r}")
EOF
    brindlex --version
    brindlex query "$ROOT/samples/catalog.xml" '//item/title' --count
    # From the environment, not the source tree, so that only the installed
    # package can be imported; the tests themselves are read from the tree.
    python -m pytest -q -p no:cacheprovider --rootdir "$ROOT" "$ROOT/tests/python"
  )
}

# The wheels are checked side by side, one per core; each check's output is
# kept in a log of its own and shown whole when it ends.
logs=()
pids=()
for wheel in "${wheels[@]}"; do
  log="$ROOT/build/wheel-check-$(basename "$wheel" | cut -d- -f3).log"
  mkdir -p "$ROOT/build"
  check_one "$wheel" >"$log" 2>&1 &
  pids+=("$!")
  logs+=("$log")
done
status=0
for i in "${!pids[@]}"; do
  wait "${pids[$i]}" || status=1
  cat "${logs[$i]}"
done
exit "$status"
