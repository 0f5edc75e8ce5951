"""`python -m brindlex`: the same command line as the `brindlex` script."""

from brindlex.cli.main import main

raise SystemExit(main())
