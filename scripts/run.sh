#!/usr/bin/env bash
# Sets everything up and runs the main job: parse the bundled sample and
# print a short summary of it.
source "$(dirname "$0")/setup.sh"
make_venv
install_module
"$VENV_PY" "$ROOT/examples/summary.py" "${1:-$ROOT/samples/catalog.xml}"
