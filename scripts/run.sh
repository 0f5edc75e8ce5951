#!/usr/bin/env bash
# Sets everything up and runs the main job: the brindlex command line on the
# bundled sample (or on the file given as the first argument): its statistics,
# the title of every item, and the items as a CSV table.
source "$(dirname "$0")/setup.sh"
make_venv
install_module
SAMPLE="${1:-$ROOT/samples/catalog.xml}"
BRINDLEX="$VENV/bin/brindlex"
echo "==> brindlex stats $SAMPLE"
"$BRINDLEX" stats "$SAMPLE"
echo "==> brindlex query $SAMPLE '//item/title'"
"$BRINDLEX" query "$SAMPLE" '//item/title'
echo "==> brindlex table $SAMPLE --rows //item"
"$BRINDLEX" table "$SAMPLE" --rows //item
