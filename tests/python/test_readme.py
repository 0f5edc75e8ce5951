"""Every example in README.md, run as written.

Each ```python block runs as a script of its own in a fresh interpreter, in a
folder holding a copy of the repository's samples (the README's paths are
relative to the repository's top folder). An ```output block right after it
is what it must print. A block that ends in comment lines reproducing an
exception (`# brindlex.QuerySyntaxError: ...` and the lines after it) must end
with exactly that traceback. In a ```console block, each `$ ` line is run by
/bin/sh, with this interpreter's `brindlex` first on the PATH, and must print the lines under it (standard output and error
together). A ```text block is shown, not run: that is how a README marks an
example it cannot run, and every block must be one of these four.
"""
import os
import re
import shutil
import subprocess
import sys
from dataclasses import dataclass
from pathlib import Path

import pytest

REPO = Path(__file__).resolve().parents[2]
README = REPO / "README.md"
KINDS = ("python", "output", "console", "text")

# Sections whose examples are known not to run yet, by section, with the
# reason. Strict: a mark must go once its examples run.
BEING_REWRITTEN: dict[str, str] = {}


@dataclass
class Block:
    kind: str
    text: str
    line: int
    section: str
    output: str | None = None  # the output block that follows a python block

    @property
    def name(self):
        return f"{self.section}, line {self.line}"


def readme_blocks():
    """The fenced blocks of README.md, each output block attached to the python
    block it follows."""
    blocks, section, fence = [], "", None
    lines = README.read_text(encoding="utf-8").splitlines()
    for number, line in enumerate(lines, 1):
        if fence is not None:
            if line.startswith("```"):
                blocks.append(Block(fence[0], "\n".join(fence[2]) + "\n", fence[1], section))
                fence = None
            else:
                fence[2].append(line)
        elif line.startswith("```"):
            fence = (line[3:].strip(), number, [])
        elif line.startswith("## "):
            section = line[3:].strip()
    attached = []
    for block in blocks:
        if block.kind == "output" and attached and attached[-1].kind == "python" \
                and attached[-1].output is None:
            attached[-1].output = block.text
        else:
            attached.append(block)
    return attached


BLOCKS = readme_blocks()


def test_every_block_is_marked_as_run_or_shown():
    unmarked = [f"{b.name}: {b.kind or 'no language'}" for b in BLOCKS if b.kind not in KINDS
                or b.kind == "output"]  # an output block must follow a python block
    assert unmarked == []


@pytest.fixture
def workdir(tmp_path):
    shutil.copytree(REPO / "samples", tmp_path / "samples")
    return tmp_path


def expected_exception(code):
    """The traceback lines the block's trailing comments reproduce, or None."""
    lines = code.rstrip("\n").splitlines()
    tail = []
    while lines and lines[-1].startswith("#"):
        tail.insert(0, lines.pop()[2:])
    for i, line in enumerate(tail):
        if re.match(r"[\w.]+(Error|Exception): ", line):
            return tail[i:]
    return None


def marked(blocks, kind):
    return [pytest.param(b, id=b.name, marks=pytest.mark.xfail(
        strict=True, reason=BEING_REWRITTEN[b.section]) if b.section in BEING_REWRITTEN else ())
        for b in blocks if b.kind == kind]


@pytest.mark.parametrize("block", marked(BLOCKS, "python"))
def test_python_example_runs_as_written(workdir, block):
    script = workdir / "example.py"
    script.write_text(block.text, encoding="utf-8")
    result = subprocess.run([sys.executable, script.name], cwd=workdir, capture_output=True,
                            text=True, timeout=300)
    raised = expected_exception(block.text)
    if raised is not None:
        assert result.returncode == 1, result.stdout
        assert result.stderr.splitlines()[-len(raised):] == raised
    else:
        assert result.returncode == 0, result.stderr
    if block.output is not None:
        assert result.stdout == block.output


def console_steps(text):
    """(command, expected output) of each `$ ` line of a console block."""
    steps = []
    for line in text.splitlines():
        if line.startswith("$ "):
            steps.append((line[2:], []))
        else:
            steps[-1][1].append(line)
    return [(command, "".join(f"{line}\n" for line in shown)) for command, shown in steps]


@pytest.mark.parametrize("block", marked(BLOCKS, "console"))
def test_console_session_runs_as_shown(workdir, block):
    env = dict(os.environ, PATH=f"{Path(sys.executable).parent}{os.pathsep}{os.environ['PATH']}")
    for command, expected in console_steps(block.text):
        result = subprocess.run(command, shell=True, cwd=workdir, env=env, timeout=300,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        assert result.stdout == expected, command
