#!/usr/bin/env python3
"""vxr's query commands as editors and scripts use them, against the real
binary: JSON lines that parse with every field; the cscope line protocol in a
session that waits for the prompt and the "cscope: N lines" header as Vim's
and Emacs' cscope interfaces do; one-shot -L queries; and, where Debian's vim
with cscope support is installed, a real ":cs find" from a headless Vim.

usage: cscope_session.py PATH-TO-VXR
"""
import json
import os
import select
import shutil
import subprocess
import sys
import tempfile
import unittest

VXR = None

A_C = """#include <stdio.h>
#include "b.h"
#define M(x) helper(x)
static int helper(int v) { return v + 1; }
int main(void) {
  printf("%d\\n", helper(2));
  int (*p)(int) = helper;
  return M(3);
}
"""
B_H = "int helper2(void); /* caf\xe9 */\n"  # a Latin-1 byte in the line


class Fixture(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="vxr-query.")
        with open(os.path.join(cls.dir, "a.c"), "w") as f:
            f.write(A_C)
        with open(os.path.join(cls.dir, "b.h"), "wb") as f:
            f.write(B_H.encode("latin-1"))
        cls.db = os.path.join(cls.dir, "t.vxr")
        subprocess.run([VXR, "index", "-o", cls.db, "a.c", "b.h"], cwd=cls.dir, check=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir)

    def vxr(self, *args, stdin=None):
        r = subprocess.run([VXR, *args], cwd=self.dir, input=stdin, capture_output=True, timeout=30)
        self.assertEqual(r.returncode, 0, r.stderr)
        return self.relative(r.stdout.decode("utf-8"))

    def relative(self, text):
        """vxr index records absolute paths: the fixture's, shown relative."""
        return text.replace(self.dir + "/", "")


class JsonLines(Fixture):
    FIELDS = {"path", "line", "name", "kind", "definition", "function", "call", "text"}

    def test_every_command_gives_objects_with_every_field(self):
        for args in (["defs"], ["defs", "--declarations"], ["callers"], ["callees"], ["includers"], ["refs"]):
            name = {"callees": "main", "includers": "b.h"}.get(args[0], "helper")
            extra = [] if args[0] == "defs" and len(args) == 2 else [name]
            out = self.vxr(*args, "--json", self.db, *extra)
            records = [json.loads(line) for line in out.splitlines()]
            self.assertTrue(records, args)
            for r in records:
                self.assertEqual(set(r), self.FIELDS, args)
                self.assertIsInstance(r["line"], int)

    def test_kinds_and_functions(self):
        refs = [json.loads(l) for l in self.vxr("refs", "--json", self.db, "helper").splitlines()]
        seen = [(r["line"], r["kind"], r["definition"], r["function"], r["call"]) for r in refs]
        self.assertEqual(seen, [(3, "use", None, "M", True), (4, "definition", "function", None, False),
                                (6, "use", None, "main", True), (7, "use", None, "main", False)])
        decls = [json.loads(l) for l in self.vxr("defs", "--json", "--declarations", self.db).splitlines()]
        self.assertIn(("b.h", 1, "helper2", "declaration", "function"),
                      [(r["path"], r["line"], r["name"], r["kind"], r["definition"]) for r in decls])
        # a byte that is not UTF-8 still gives valid JSON (as its code point)
        self.assertIn("caf\u00e9", [r["text"] for r in decls if r["name"] == "helper2"][0])


class PlainLines(Fixture):
    def test_callers_name_their_function(self):
        self.assertEqual(self.vxr("callers", self.db, "helper").splitlines(),
                         ["a.c:3: M: #define M(x) helper(x)", 'a.c:6: main:   printf("%d\\n", helper(2));',
                          "a.c:7: main:   int (*p)(int) = helper;"])


class ForeignDatabases(Fixture):
    """Other tools' databases given where a .vxr belongs: each is named, with
    what to do, instead of "not a cross-reference database"."""

    def test_each_is_named_with_what_to_do(self):
        made = []
        for tool, args in (("cscope", ["cscope", "-b", "a.c"]), ("gtags", ["gtags"]),
                           ("ctags", ["ctags", "-o", "tags", "a.c"])):
            if shutil.which(tool):
                subprocess.run(args, cwd=self.dir, check=True, capture_output=True)
                made.append(tool)
        self.assertTrue(made, "none of cscope, gtags, ctags is installed")
        expected = {"cscope.out": "a cscope database", "GTAGS": "GNU Global's definition table (GTAGS)",
                    "GRTAGS": "GNU Global's reference table (GRTAGS)", "GPATH": "GNU Global's path table (GPATH)",
                    "tags": "a ctags tags file"}
        for name, what in expected.items():
            path = os.path.join(self.dir, name)
            if not os.path.exists(path):
                continue
            for command in (["tokens", path], ["refs", "--json", path, "helper"], ["cscope", "-dL1helper", "-f", path]):
                r = subprocess.run([VXR, *command], capture_output=True)
                self.assertEqual(r.returncode, 1, command)
                self.assertIn(f"{path}: {what}, not a cross-reference database of Tessaly's; build one from "
                              f'the same sources with "vxr index -o DB.vxr FILE|DIR..."', r.stderr.decode(), command)


class CscopeSession(Fixture):
    """The line protocol as an editor drives it: write a query, then read
    until the header, then exactly the lines it announces, then the prompt."""

    def setUp(self):
        self.proc = subprocess.Popen([VXR, "cscope", "-dl", "-f", self.db], cwd=self.dir, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE)
        self.buffer = b""
        self.expect_prompt()

    def tearDown(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.stdout.close()
        self.proc.stdin.close()

    def read_until(self, marker):
        while marker not in self.buffer:
            ready, _, _ = select.select([self.proc.stdout], [], [], 10)
            self.assertTrue(ready, f"no {marker!r} within 10 s; got {self.buffer!r}")
            chunk = os.read(self.proc.stdout.fileno(), 4096)
            self.assertTrue(chunk, f"vxr ended before {marker!r}; got {self.buffer!r}")
            self.buffer += chunk
        head, _, self.buffer = self.buffer.partition(marker)
        return head

    def expect_prompt(self):
        self.assertEqual(self.read_until(b">> "), b"")

    def ask(self, request):
        self.proc.stdin.write(request.encode() + b"\n")
        self.proc.stdin.flush()
        header = self.read_until(b"\n").decode()
        self.assertTrue(header.startswith("cscope: ") and header.endswith(" lines"), header)
        n = int(header.split()[1])
        lines = [self.relative(self.read_until(b"\n").decode()) for _ in range(n)]
        self.expect_prompt()
        return lines

    def test_queries_in_one_session(self):
        self.assertEqual(self.ask("1helper"), ["a.c helper 4 static int helper(int v) { return v + 1; }"])
        self.assertEqual(self.ask("3helper"), ["a.c M 3 #define M(x) helper(x)",
                                               'a.c main 6 printf("%d\\n", helper(2));'])
        self.assertEqual(self.ask("2main"), ['a.c printf 6 printf("%d\\n", helper(2));',
                                             'a.c helper 6 printf("%d\\n", helper(2));', "a.c M 8 return M(3);"])
        self.assertEqual(self.ask("0helper")[0], "a.c M 3 #define M(x) helper(x)")
        self.assertEqual(len(self.ask("0helper")), 4)
        self.assertEqual(self.ask("7b.h"), ["b.h <unknown> 1 <unknown>"])
        self.assertEqual(self.ask("8b.h"), ['a.c <global> 2 #include "b.h"'])
        self.assertEqual(self.ask("1nosuchname"), [])
        self.assertEqual(self.ask("4text searches are not answered"), [])
        self.proc.stdin.write(b"q\n")
        self.proc.stdin.flush()
        self.assertEqual(self.proc.wait(10), 0)

    def test_end_of_input_quits(self):
        self.proc.stdin.close()
        self.assertEqual(self.proc.wait(10), 0)


class CscopeLineMode(Fixture):
    def test_one_query(self):
        self.assertEqual(self.vxr("cscope", "-d", "-f", self.db, "-L", "-1", "helper"),
                         "a.c helper 4 static int helper(int v) { return v + 1; }\n")
        self.assertEqual(self.vxr("cscope", "-f", self.db, "-dL3helper").splitlines()[1],
                         'a.c main 6 printf("%d\\n", helper(2));')

    def test_a_large_database_answers_alike(self):
        large = os.path.join(self.dir, "large.vxr")
        subprocess.run([VXR, "index", "--format", "large", "-o", large, "a.c", "b.h"], cwd=self.dir, check=True,
                       capture_output=True)
        for query in ("-0", "-1", "-2", "-3", "-8"):
            name = {"-2": "main", "-8": "b.h"}.get(query, "helper")
            # the same lines; within one line the large database keeps no
            # order of its names, so callees on one line may come in another
            self.assertEqual(sorted(self.vxr("cscope", "-d", "-f", large, "-L", query, name).splitlines()),
                             sorted(self.vxr("cscope", "-d", "-f", self.db, "-L", query, name).splitlines()), query)
        for args in (["defs", "--json", "--declarations"], ["refs", "--json"], ["callers", "--json"]):
            extra = [] if args[0] == "defs" else ["helper"]
            records = lambda db: sorted(json.dumps(json.loads(l), sort_keys=True)
                                        for l in self.vxr(*args, db, *extra).splitlines())
            self.assertEqual(records(large), records(self.db), args)

    def test_bad_usage_and_bad_database(self):
        r = subprocess.run([VXR, "cscope", "-L", "-f", self.db], capture_output=True)
        self.assertEqual(r.returncode, 2)
        r = subprocess.run([VXR, "cscope", "-L", "-1", "x", "-f", os.path.join(self.dir, "missing.vxr")],
                           capture_output=True)
        self.assertEqual(r.returncode, 1)
        self.assertIn(b"missing.vxr", r.stderr)


def vim_with_cscope():
    vim = shutil.which("vim")
    if not vim:
        return None
    version = subprocess.run([vim, "--version"], capture_output=True).stdout
    return vim if b"+cscope" in version else None


@unittest.skipUnless(vim_with_cscope(), "no vim with cscope support")
class RealVim(Fixture):
    def test_cs_find_jumps_to_the_definition(self):
        wrapper = os.path.join(self.dir, "cscope-prg")
        with open(wrapper, "w") as f:
            f.write(f'#!/bin/sh\nexec "{VXR}" cscope "$@"\n')
        os.chmod(wrapper, 0o755)
        out = os.path.join(self.dir, "vim-out.txt")
        subprocess.run([vim_with_cscope(), "-u", "NONE", "-i", "NONE", "-N", "-es",
                        "-c", f"set csprg={wrapper}", "-c", "cs add t.vxr", "-c", "cs find g helper",
                        "-c", f"redir! > {out}", "-c", 'echo expand("%:t") line(".")', "-c", "redir END",
                        "-c", "qa!"], cwd=self.dir, stdin=subprocess.DEVNULL, timeout=60, check=True)
        with open(out) as f:
            self.assertEqual(f.read().split(), ["a.c", "4"])


if __name__ == "__main__":
    VXR = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
