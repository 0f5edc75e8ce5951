"""The installed `brindlex` package: re-exports, and type information that matches _brindlex."""
import ast
import re
import subprocess
import sys
from importlib.resources import files
from pathlib import Path

import pytest

import _brindlex
import brindlex

REPO = Path(__file__).resolve().parents[2]
INSTALLED_STUB = Path(_brindlex.__file__).parent / "_brindlex-stubs" / "__init__.pyi"


@pytest.mark.parametrize("name", ["parse", "parse_file", "validate", "Document", "Element"])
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


def stub_functions():
    """(dotted name, FunctionDef) of every function and method of the installed stub."""
    tree = ast.parse(INSTALLED_STUB.read_text())
    for node in tree.body:
        if isinstance(node, ast.FunctionDef):
            yield node.name, node
        elif isinstance(node, ast.ClassDef) and not node.name.startswith("_"):
            for member in node.body:
                is_property = isinstance(member, ast.FunctionDef) and any(
                    ast.unparse(d) == "property" for d in member.decorator_list)
                if isinstance(member, ast.FunctionDef) and not is_property:
                    yield f"{node.name}.{member.name}", member


def test_stub_parameters_match_the_rendered_signatures():
    mismatches = []
    for dotted, node in stub_functions():
        runtime = _brindlex
        for part in dotted.split("."):
            runtime = getattr(runtime, part, None)
        if runtime is None:
            mismatches.append(f"{dotted}: not in the module")
        elif rendered_parameters(runtime) != stub_parameters(node):
            mismatches.append(f"{dotted}: module {rendered_parameters(runtime)}, "
                              f"stub {stub_parameters(node)}")
    assert mismatches == []
