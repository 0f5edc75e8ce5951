# Sourced by build_dist.sh and test.sh (after setup.sh): the Zig C++ toolchain
# the release wheels are compiled with, aimed at glibc 2.28. It links against
# that glibc's symbol versions and brings its own C++ runtime, linked
# statically, whatever this machine has.
GLIBC_FLOOR="2.28"

# make_zig_toolchain DIR: compiler, archiver and indexer as single programs
# in DIR, the way CMake wants them. Installs Zig (requirements-dist.txt).
make_zig_toolchain() {
  local dir="$1" zig target
  "$VENV_PY" -m pip install -q --disable-pip-version-check -r "$ROOT/requirements-dist.txt"
  zig="$("$VENV_PY" -c 'import os, ziglang; print(os.path.join(os.path.dirname(ziglang.__file__), "zig"))')"
  target="$(uname -m)-linux-gnu.$GLIBC_FLOOR"
  mkdir -p "$dir"
  printf '#!/bin/sh\nexec "%s" c++ -target %s "$@"\n' "$zig" "$target" >"$dir/c++"
  printf '#!/bin/sh\nexec "%s" ar "$@"\n' "$zig" >"$dir/ar"
  printf '#!/bin/sh\nexec "%s" ranlib "$@"\n' "$zig" >"$dir/ranlib"
  chmod +x "$dir/"*
}

# warm_zig_cache DIR: the first link of each kind builds Zig's C++ runtime for
# the target into its global cache: one build for plain links (CMake's
# compiler checks) and one for links with link-time optimisation (the
# modules'). Each takes about a minute on one core of a fast machine, and
# several on a slow one; done ahead, on a core that is free, the wheel builds
# find them ready.
warm_zig_cache() {
  local dir="$1"
  make_zig_toolchain "$dir"
  printf 'int main() { return 0; }\n' >"$dir/warm.cpp"
  "$dir/c++" "$dir/warm.cpp" -o "$dir/warm"
  "$dir/c++" -flto "$dir/warm.cpp" -o "$dir/warm-lto"
  "$dir/c++" -O3 -fPIC -shared -flto "$dir/warm.cpp" -o "$dir/warm.so"
}
