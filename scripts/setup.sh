# Sourced by the scripts beside it: finds Python 3.12, makes the project's
# virtual environment, installs what building and testing need, and builds
# and installs the module. Leaves VENV_PY pointing at the environment's python.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
VENV="$ROOT/.venv"

# is_python VERSION EXE: EXE runs and is CPython VERSION (major.minor).
is_python() {
  [ -x "$2" ] && "$2" -c "import sys; sys.exit(0 if '%d.%d' % sys.version_info[:2] == '$1' else 1)" 2>/dev/null
}

# find_python VERSION: prints the path of a Python VERSION interpreter, found
# on PATH, then under pyenv; fails when there is none.
find_python() {
  local version="$1" candidate
  for candidate in "$(command -v "python$version" || true)" "$(command -v python3 || true)" \
                   "$(command -v python || true)"; do
    if [ -n "$candidate" ] && is_python "$version" "$candidate"; then echo "$candidate"; return 0; fi
  done
  local pyenv_root="${PYENV_ROOT:-$HOME/.pyenv}"
  if command -v pyenv >/dev/null 2>&1; then pyenv_root="$(pyenv root)"; fi
  for candidate in $(ls -d "$pyenv_root/versions/$version"* 2>/dev/null | sort -V -r); do
    if is_python "$version" "$candidate/bin/python$version"; then echo "$candidate/bin/python$version"; return 0; fi
  done
  echo "error: Python $version not found on PATH or under pyenv ($pyenv_root/versions)" >&2
  return 1
}

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; elif command -v sudo >/dev/null 2>&1; then sudo "$@"; else
    echo "error: need root to run: $*" >&2; return 1; fi
}

# Debian packages, installed only when missing. Arguments: header:package pairs.
ensure_debian_packages() {
  local missing=() pair
  for pair in "$@"; do
    [ -e "${pair%%:*}" ] || missing+=("${pair#*:}")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "==> installing ${missing[*]} from Debian"
  as_root apt-get update -qq
  DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq "${missing[@]}" >/dev/null
}

# make_venv [REQUIREMENTS]: the environment, with what REQUIREMENTS lists
# (default: requirements-dev.txt, everything the scripts use).
make_venv() {
  local requirements="${1:-$ROOT/requirements-dev.txt}"
  if ! is_python 3.12 "$VENV/bin/python"; then
    local python
    python="$(find_python 3.12)"
    echo "==> creating $VENV with $python"
    rm -rf "$VENV"
    "$python" -m venv "$VENV"
  fi
  VENV_PY="$VENV/bin/python"
  "$VENV_PY" -m pip install -q --disable-pip-version-check --upgrade pip
  "$VENV_PY" -m pip install -q --disable-pip-version-check -r "$requirements"
}

install_module() {
  echo "==> building and installing _brindlex"
  "$VENV_PY" -m pip install -q --disable-pip-version-check --no-build-isolation "$ROOT"
}
