"""The `brindlex` command line: one module per command, wired up in `main`."""
