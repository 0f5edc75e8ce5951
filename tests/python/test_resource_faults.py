"""Resource faults: running out of memory, leaks over many cycles, and
Elements that outlive their Document, used from several threads.

The memory cases run in a child interpreter: one lowers its address-space
limit, the other measures its own resident size.
"""
import gc
import os
import threading

import pytest

import _brindlex

# Each case prepares its input, then lowers the address-space limit to what
# the child already maps plus a headroom that leaves the interpreter room to
# go on but is far too little for the operation.
OUT_OF_MEMORY = {
    # 64 MB of source make about 0.5 GB of node records.
    "parse": ('large = "<a>x</a>" * (8 << 20)', "_brindlex.parse(large)", 192),
    # About 90 MB of output.
    "to_xml": (
        'doc = _brindlex.parse("<r>" + ("<a>" + "v" * 100 + "</a>") * 800_000 + "</r>")',
        "doc.to_xml(pretty=False)",
        48,
    ),
}


@pytest.mark.parametrize(
    "setup, operation, headroom_mb", OUT_OF_MEMORY.values(), ids=OUT_OF_MEMORY.keys()
)
def test_memory_error_leaves_the_interpreter_usable(run_child, setup, operation, headroom_mb):
    code = f"""
        import json, os, resource
        import _brindlex

        {setup}
        page = os.sysconf("SC_PAGE_SIZE")
        limit = int(open("/proc/self/statm").read().split()[0]) * page + ({headroom_mb} << 20)
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
        try:
            {operation}
            outcome = "no error"
        except MemoryError:
            outcome = "MemoryError"
        small = _brindlex.parse("<r><a k='1'>x</a><a k='2'>y</a></r>")
        print(json.dumps({{
            "outcome": outcome,
            "after": [e.attr("k") for e in small.xpath("//a")],
            "written": small.root.to_xml(pretty=False),
            "usable": sum(range(1000)),
        }}))
    """
    assert run_child(code) == {
        "outcome": "MemoryError",
        "after": ["1", "2"],
        "written": '<r><a k="1">x</a><a k="2">y</a></r>',
        "usable": 499500,
    }


def test_repeated_cycles_keep_memory_flat(run_child):
    # Every path that allocates: parse, query, write, validate, Elements that
    # outlive their Document, and the error paths of decoding and parse_file.
    code = """
        import gc, json, os
        import _brindlex

        xml = "<r>" + "".join(f"<item id='i{i}'><t>x{i}</t></item>" for i in range(40)) + "</r>"
        bad = b"<r\\xff a='\\xfe'>\\xc3</r>"

        def cycle():
            doc = _brindlex.parse(xml)
            items = doc.xpath("//item[t]")
            assert len(items) == 40
            assert doc.xpath_string("//item[last()]/t") == "x39"
            assert len(doc.xpath("//item | //t")) == 80
            assert items[0].xpath("t")[0].text == "x0"
            assert len(doc.to_xml()) > len(doc.root.to_xml(pretty=False))
            assert _brindlex.validate("<a><b></a>")
            survivor = doc.root.children[5]
            del doc, items
            assert survivor.attrs == {"id": "i5"}
            broken = _brindlex.parse(bad)
            for read in (lambda: broken.root.name, lambda: broken.to_xml(), lambda: broken.root.attrs,
                         lambda: broken.xpath_string("/*"), lambda: _brindlex.validate(bad)):
                try:
                    read()
                except UnicodeDecodeError:
                    pass
            try:
                _brindlex.parse_file(b"/nonexistent/\\xff")
            except RuntimeError:
                pass

        def resident():
            gc.collect()
            return int(open("/proc/self/statm").read().split()[1]) * os.sysconf("SC_PAGE_SIZE")

        for _ in range(1000):
            cycle()
        before = resident()
        for _ in range(10_000):
            cycle()
        print(json.dumps(resident() - before))
    """
    growth = run_child(code, timeout=300)
    # A leak of even one small object per cycle would pass 1 MB; the slack
    # allows for allocator noise.
    assert growth < 4 << 20, f"resident size grew by {growth} bytes over 10,000 cycles"


def run_in_threads(target, count):
    """Runs target(worker) for workers 0 to count - 1 at once and waits."""
    threads = [threading.Thread(target=target, args=(w,)) for w in range(count)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()


def make_orphans():
    doc = _brindlex.parse(
        "<r>" + "".join(f"<item id='i{i}'><t>x{i}</t><u/></item>" for i in range(50)) + "</r>"
    )
    return doc.root, doc.xpath("//item")


def test_elements_outliving_their_document_stay_correct_across_threads():
    root, items = make_orphans()
    gc.collect()
    errors = []

    def read(worker):
        try:
            for round_ in range(200):
                item = items[(worker * 7 + round_) % len(items)]
                number = int(item.attr("id")[1:])
                assert item.text == f"x{number}"
                assert [c.name for c in item.children] == ["t", "u"]
                assert item.xpath("t")[0].text == f"x{number}"
                assert item.to_xml(pretty=False) == f'<item id="i{number}"><t>x{number}</t><u/></item>'
                # The parent axis builds its index on first use, from any thread.
                assert [p.name for p in item.xpath("..")] == ["r"]
                assert len(root.xpath("item[t]")) == 50
        except Exception as error:  # reported in the main thread
            errors.append(error)

    run_in_threads(read, 8)
    assert errors == []


def test_large_writes_from_several_threads_at_once():
    # A write this large releases the interpreter lock and uses a second
    # thread; other threads keep querying (and building the parent index of)
    # the same document meanwhile.
    doc = _brindlex.parse(
        "<r>" + "".join(f"<i n='{k}'><v>caf\u00e9 {k}</v>\n</i>" for k in range(150_000)) + "</r>"
    )
    expected = doc.to_xml(False)
    errors = []

    def write(worker):
        try:
            for _ in range(3):
                if worker % 2:
                    assert [p.name for p in doc.xpath("/r/i[7]/v/..")] == ["i"]
                    assert len(doc.xpath("//v")) == 150_000
                assert doc.to_xml(False) == expected
        except Exception as error:  # reported in the main thread
            errors.append(error)

    run_in_threads(write, 4)
    assert errors == []


# A document well over the size at which writing it is split between two
# threads, with text that is not ASCII on both sides of any cut.
LARGE_WRITE_SETUP = """
    import os, _brindlex
    def threads():
        return len(os.listdir("/proc/self/task"))
    baseline = threads()
    doc = _brindlex.parse(
        "<r>" + "".join(f"<i n='{k}'><v>caf\\u00e9 {k}</v></i>" for k in range(60_000)) + "</r>"
    )
    expected = doc.to_xml(False)
"""


def test_split_writes_go_on_in_a_forked_child(run_child):
    # The child forks while the parent's second thread is still up; that
    # thread does not exist in the child, which must start its own.
    code = LARGE_WRITE_SETUP + """
    import json, warnings
    warnings.simplefilter("ignore", DeprecationWarning)  # fork with threads
    assert doc.to_xml(False) == expected
    pid = os.fork()
    if pid == 0:
        import signal
        signal.alarm(30)  # a hung child dies instead of outliving the test
        ok = all(doc.to_xml(False) == expected for _ in range(3))
        five = _brindlex.parse("<w>" + doc.root.to_xml(False) * 5 + "</w>")
        ok = ok and five.to_xml(True).count("<v>") == 300_000
        os._exit(0 if ok else 1)
    _, status = os.waitpid(pid, 0)
    print(json.dumps([os.waitstatus_to_exitcode(status), doc.to_xml(False) == expected]))
    """
    assert run_child(code, timeout=60) == [0, True]


@pytest.mark.skipif(len(os.sched_getaffinity(0)) < 2,
                    reason="a second writing thread starts only where two CPUs may run")
def test_the_second_thread_ends_when_idle(run_child):
    # An extra thread left behind for good would make every later os.fork()
    # in the process warn, and would be a leak for a process that wrote one
    # large document once.
    code = LARGE_WRITE_SETUP + """
    import json, time
    assert doc.to_xml(False) == expected
    during = threads()
    deadline = time.monotonic() + 10
    while threads() > baseline and time.monotonic() < deadline:
        time.sleep(0.02)
    after = threads()
    assert doc.to_xml(False) == expected  # and it starts again
    print(json.dumps([baseline, during, after]))
    """
    baseline, during, after = run_child(code)
    assert during == baseline + 1
    assert after == baseline
