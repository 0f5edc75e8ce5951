"""The installed `brindlex` package: re-exports, and type information that matches _brindlex."""
import ast
import importlib.metadata
import json
import os
import re
import shutil
import subprocess
import sys
from importlib.resources import files
from pathlib import Path

import pytest

import _brindlex
import brindlex

REPO = Path(__file__).resolve().parents[2]
INSTALLED_STUB = Path(_brindlex.__file__).parent / "_brindlex-stubs" / "__init__.pyi"


@pytest.mark.parametrize("name", ["parse", "validate", "Document", "Element"])
def test_reexports_the_module_objects(name):
    assert getattr(brindlex, name) is getattr(_brindlex, name)
    assert name in brindlex.__all__


def test_reexports_work_end_to_end(tmp_path):
    path = tmp_path / "doc.xml"
    path.write_text("<r><a>1</a></r>")
    doc = brindlex.parse_file(str(path))
    assert isinstance(doc, brindlex.Document) and isinstance(doc.root, brindlex.Element)
    assert [a.text for a in doc.xpath("//a")] == ["1"]
    assert brindlex.validate("<r>") == ["Unclosed tag: <r>"]


def test_extension_stays_a_top_level_module():
    assert _brindlex.__name__ == "_brindlex"
    assert _brindlex.__doc__ == "Brindlex: High-performance XML parser for Python"
    assert Path(_brindlex.__file__).parent == Path(brindlex.__file__).parent.parent


def test_version_comes_from_the_installed_distribution():
    # The build reads the version from the package, so the two always agree.
    assert brindlex.__version__ == importlib.metadata.version("brindlex")
    shown = subprocess.run([sys.executable, "-m", "brindlex", "--version"],
                           capture_output=True, text=True, timeout=120)
    assert (shown.returncode, shown.stdout, shown.stderr) == (
        0, f"brindlex {brindlex.__version__}\n", "")


def other_pythons():
    """{"3.N": path} of the CPython 3.8+ interpreters other than this one,
    found under pyenv or on PATH."""
    own = "%d.%d" % sys.version_info[:2]
    pyenv = Path(os.environ.get("PYENV_ROOT", Path.home() / ".pyenv")) / "versions"
    found = {}
    for minor in range(8, 20):
        version = f"3.{minor}"
        candidates = sorted(pyenv.glob(f"{version}.*/bin/python{version}"), reverse=True)
        candidates.append(shutil.which(f"python{version}"))
        for candidate in candidates:
            if version != own and candidate and subprocess.run(
                    [candidate, "-c", ""], capture_output=True).returncode == 0:
                found[version] = str(candidate)
                break
    return found


def extension_modules():
    """{module name: file} of every extension module the installed distribution holds."""
    modules = {}
    for file in importlib.metadata.files("brindlex") or []:
        if file.name.endswith(".so"):
            modules[".".join((*file.parent.parts, file.name.split(".")[0]))] = str(file.locate())
    return modules


def test_extension_modules_are_found():
    assert extension_modules()["_brindlex"] == str(Path(_brindlex.__file__))


# Loads a module file under another interpreter by its path (the import system
# would not even look at a file tagged for another version), binding lazily so
# that the module's own version check runs before any missing interpreter
# symbol could be noticed.
LOAD_ELSEWHERE = """
import importlib.machinery, importlib.util, json, os, sys
sys.setdlopenflags(os.RTLD_LAZY)
name, path = sys.argv[1:]
loader = importlib.machinery.ExtensionFileLoader(name, path)
try:
    importlib.util.module_from_spec(importlib.util.spec_from_file_location(name, path, loader=loader))
    error = None
except ImportError as exc:
    error = str(exc)
print(json.dumps([error, sys.version]))
"""


@pytest.mark.parametrize("module", extension_modules())
@pytest.mark.parametrize("version, python", [
    pytest.param(version, python, id=version) for version, python in other_pythons().items()
] or [pytest.param(None, None, marks=pytest.mark.skip(reason="no other CPython version here"))])
def test_modules_refuse_every_other_python_version(module, version, python):
    child = subprocess.run([python, "-c", LOAD_ELSEWHERE, module, extension_modules()[module]],
                           capture_output=True, text=True, timeout=120)
    assert child.returncode == 0, child.stderr
    error, child_version = json.loads(child.stdout)
    own = "%d.%d" % sys.version_info[:2]
    assert error == (f"Python version mismatch: module was compiled for Python {own}, "
                     f"but the interpreter version is incompatible: {child_version}.")


def run_tool(*args, cwd=REPO):
    result = subprocess.run([sys.executable, "-m", *args], capture_output=True, text=True,
                            cwd=cwd, timeout=600)
    return result.returncode, result.stdout + result.stderr


def test_stub_matches_the_module():
    status, report = run_tool("mypy.stubtest", "_brindlex",
                              "--allowlist", str(REPO / "python" / "stubtest-allowlist.txt"))
    assert status == 0, report


def test_package_type_checks_against_the_stub():
    status, report = run_tool("mypy", "--strict", str(REPO / "python" / "brindlex"))
    assert status == 0, report


@pytest.mark.parametrize(
    "program, error",
    [
        ("import brindlex\n"
         "doc = brindlex.parse(b'<a x=\"1\"/>')\n"
         "names: list[str] = [e.name for e in doc.xpath('//a')]\n"
         "value: str = doc.root.attr('x') + doc.to_xml(pretty=False)\n", None),
        ("import brindlex\nn: int = brindlex.parse('<a/>').root.name\n",
         'Incompatible types in assignment (expression has type "str", variable has type "int")'),
        ("import _brindlex\n_brindlex.parse('<a/>').xpath(arg0='//a')\n",
         'Unexpected keyword argument "arg0"'),
    ],
)
def test_type_checkers_find_the_installed_types(tmp_path, program, error):
    (tmp_path / "user.py").write_text(program)
    status, report = run_tool("mypy", "--strict", "user.py", cwd=tmp_path)
    if error is None:
        assert status == 0, report
    else:
        assert status == 1 and error in report, report


def test_package_is_marked_typed():
    assert files("brindlex").joinpath("py.typed").is_file()


# stubtest cannot read the parameters of the module's functions (they carry no
# introspectable signature), so they are compared with the signatures the
# binding library writes at the head of each doc string instead.
def rendered_parameters(function):
    """(name, positional only, default) of each parameter but self, from the doc string."""
    head = function.__doc__.splitlines()[0]
    inside = head[head.index("(") + 1:head.rindex(") -> ")]
    params = []
    for param in re.split(r",\s*(?![^\[]*\])", inside) if inside else []:
        name, _, rest = param.partition(":")
        default = rest.partition(" = ")[2] or None
        if name != "self":
            # Arguments registered without a name render as arg0, arg1, ...
            params.append((name, re.fullmatch(r"arg\d+", name) is not None, default))
    return params


def stub_parameters(node):
    args = node.args
    positional = args.posonlyargs + args.args
    defaults = [None] * (len(positional) - len(args.defaults)) + [
        ast.unparse(d) for d in args.defaults]
    return [(a.arg, a in args.posonlyargs, default)
            for a, default in zip(positional, defaults) if a.arg != "self"]


def stub_members():
    """(dotted name, node) of every public class, function, method and
    property of the installed stub."""
    tree = ast.parse(INSTALLED_STUB.read_text())
    for node in tree.body:
        if isinstance(node, ast.FunctionDef):
            yield node.name, node
        elif isinstance(node, ast.ClassDef) and not node.name.startswith("_"):
            yield node.name, node
            for member in node.body:
                if isinstance(member, ast.FunctionDef):
                    yield f"{node.name}.{member.name}", member


def is_property(node):
    return any(ast.unparse(d) == "property" for d in node.decorator_list)


def stub_functions():
    """(dotted name, FunctionDef) of every function and method of the installed stub."""
    for dotted, node in stub_members():
        if isinstance(node, ast.FunctionDef) and not is_property(node):
            yield dotted, node


def keyword_visible(params):
    """Parameters as a caller sees them: a positional-only one has no name to
    pass, so the stub may give it a readable one where the module has arg0."""
    return [(None if positional_only else name, positional_only, default)
            for name, positional_only, default in params]


def test_stub_parameters_match_the_rendered_signatures():
    mismatches = []
    for dotted, node in stub_functions():
        runtime = _brindlex
        for part in dotted.split("."):
            runtime = getattr(runtime, part, None)
        if runtime is None:
            mismatches.append(f"{dotted}: not in the module")
        elif keyword_visible(rendered_parameters(runtime)) != keyword_visible(stub_parameters(node)):
            mismatches.append(f"{dotted}: module {rendered_parameters(runtime)}, "
                              f"stub {stub_parameters(node)}")
    assert mismatches == []


def test_editors_see_a_doc_string_and_parameter_names_for_every_member():
    undocumented = [dotted for dotted, node in stub_members() if ast.get_docstring(node) is None]
    unnamed = [f"{dotted}({name})" for dotted, node in stub_functions()
               for name, _, _ in stub_parameters(node) if re.fullmatch(r"arg\d+", name)]
    assert (undocumented, unnamed) == ([], [])


# What `import brindlex` and a command that makes no table leave unloaded:
# pyarrow and what it pulls in cost most of a start-up, so they wait for the
# first table; typing and inspect (under dataclasses) cost a command as much
# as the rest of its start-up, and a process pool is for validating many files.
HEAVY_MODULES = ("pyarrow", "numpy", "pandas")
SLOW_STANDARD_MODULES = ("typing", "inspect", "concurrent.futures")


@pytest.mark.parametrize("code, unwanted", [
    ("import brindlex", HEAVY_MODULES + SLOW_STANDARD_MODULES),
    ("import brindlex; brindlex.values(brindlex.parse('<r><a>1</a></r>'), '//a')", HEAVY_MODULES),
    ("import brindlex; brindlex.check_query('//a')", HEAVY_MODULES),
    # Whole commands, reading standard input.
    ("from brindlex.cli.main import main; main(['query', '-', '//a', '--json'])",
     HEAVY_MODULES + SLOW_STANDARD_MODULES),
    ("from brindlex.cli.main import main; main(['validate', '-'])",
     HEAVY_MODULES + SLOW_STANDARD_MODULES),
])
def test_slow_modules_wait_until_they_are_needed(run_child, code, unwanted):
    loaded = run_child("\n".join([
        "import io, json, sys",
        "sys.stdin = io.TextIOWrapper(io.BytesIO(b'<r><a>1</a></r>'))",
        code,
        f"print(json.dumps([m for m in {unwanted!r} if m in sys.modules]))",
    ]))
    assert loaded == []
