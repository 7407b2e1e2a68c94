#!/usr/bin/env python3
"""vxr's query commands as editors and scripts use them, against the real
binary: JSON lines that parse with every field; the cscope line protocol in a
session that waits for the prompt and the "cscope: N lines" header as Vim's
and Emacs' cscope interfaces do; one-shot -L queries; and, where Debian's vim
with cscope support is installed, a real ":cs find" from a headless Vim.

usage: cscope_session.py PATH-TO-VXR
"""
import json
import re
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
static int counter;
void bump(void) { counter += 1; }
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
        lines = [self.relative(self.read_until(b"\n").decode(errors="replace")) for _ in range(n)]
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
        self.assertEqual(self.ask("0"), [], "an empty name answers nothing")
        self.assertEqual(self.ask("1  \t"), [], "nor does a blank one")
        self.assertEqual(self.ask("1helper\r"), self.ask("1helper"), "an editor's CR LF")
        self.assertEqual(self.ask("4return v"), ["a.c helper 4 static int helper(int v) { return v + 1; }"])
        self.assertEqual(self.ask("6^int [a-z]+2"), ["b.h <unknown> 1 int helper2(void); /* caf\ufffd */"])
        self.assertEqual(self.ask("9helper"), [], "a use is no assignment")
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


LIST_H = """#ifndef LIST_H
#define LIST_H
struct node { struct node *next; int count; };
int list_push(struct node **head, int value);
extern int list_total;
#define LIST_EMPTY(h) ((h) == 0)
#endif
"""
LIST_C = """#include <stdlib.h>
#include "list.h"

int list_total;\t/* every push */

static struct node *make(int value)
{
\tstruct node *n = malloc(sizeof *n);
\tn->count = value;
\tn->next = 0;
\treturn n;
}

int list_push(struct node **head, int value)
{
\tstruct node *n = make(value);
\tif (n == 0)
\t\treturn -1;
\tn->next = *head; *head = n;
\tlist_total++;
\tlist_total += value; /* list_total counts */
\treturn 0;
}
"""
MAIN_C = """#include "list.h"
#include <stdio.h>

int main(void)
{
\tstruct node *head = 0;
\tlist_push(&head, 1); list_push(&head, 2);
\tif (LIST_EMPTY(head))
\t\treturn 1;
\tprintf("total\\t%d\\n", list_total);
\t--list_total;
\treturn list_total == 3 ? 0 : 2;
}
"""


@unittest.skipUnless(shutil.which("cscope"), "no cscope to compare with")
class CscopeOracle(unittest.TestCase):
    """Every query 0-9 of the line mode beside Debian's cscope on one small
    corpus: the same lines, but for the differences listed, each with who is
    right. cscope's own database keeps a line without its comments, so those
    are left out of vxr's lines of queries 0-3 and 9 before comparing; and
    cscope names no function in a text or pattern search (4-6), where vxr
    names the one the line is in when it knows it."""

    QUERIES = [(0, "list_total"), (0, "head"), (0, "n"), (1, "list_push"), (1, "node"), (1, "LIST_EMPTY"),
               (2, "list_push"), (2, "main"), (3, "list_push"), (3, "make"), (4, "list_total"), (5, "head"),
               (6, "list_(push|total)"), (6, r"^\s*return"), (7, "list.h"), (8, "list.h"), (8, "stdio.h"),
               (9, "list_total"), (9, "n"), (9, "head")]
    # (query, name): (lines only cscope gives, lines only vxr gives)
    DIFFERENCES = {
        # cscope is right: a parameter is inside its function
        (0, "head"): (["list.c list_push 14 int list_push(struct node **head, int value)"],
                      ["list.c <global> 14 int list_push(struct node **head, int value)"]),
        # vxr is right: cscope's egrep knows no \s
        (6, r"^\s*return"): ([], ["list.c make 11 \treturn n;", "list.c list_push 18 \t\treturn -1;",
                                  "list.c <unknown> 22 \treturn 0;", "main.c main 9 \t\treturn 1;",
                                  "main.c main 12 \treturn list_total == 3 ? 0 : 2;"]),
        # vxr is right: cscope misses ++ and a prefix --
        (9, "list_total"): ([], ["list.c list_push 20 list_total++;", "main.c main 11 --list_total;"]),
    }

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="vxr-oracle.")
        for name, text in (("list.h", LIST_H), ("list.c", LIST_C), ("main.c", MAIN_C)):
            with open(os.path.join(cls.dir, name), "w") as f:
                f.write(text)
        files = ["list.h", "list.c", "main.c"]
        subprocess.run(["cscope", "-b", "-k", *files], cwd=cls.dir, check=True)
        subprocess.run([VXR, "index", "-o", "t.vxr", *files], cwd=cls.dir, check=True, capture_output=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir)

    def answer(self, program, query, name):
        r = subprocess.run([*program, "-d", "-L", f"-{query}", name], cwd=self.dir, capture_output=True, timeout=30)
        self.assertEqual(r.returncode, 0, r.stderr)
        return r.stdout.decode().replace(self.dir + "/", "").splitlines()

    @staticmethod
    def comparable(query, line):
        path, function, number, text = line.split(" ", 3)
        if query in (4, 5, 6):
            return f"{path} <unknown> {number} {text}"
        return f"{path} {function} {number} " + re.sub(r"\s*/\*.*?\*/", "", text)

    def test_every_query_beside_cscope(self):
        for query, name in self.QUERIES:
            with self.subTest(query=query, name=name):
                theirs = self.answer(["cscope", "-f", "cscope.out"], query, name)
                ours = self.answer([VXR, "cscope", "-f", "t.vxr"], query, name)
                self.assertEqual(len(ours), len(set(ours)), "one line per source line")
                if query in (4, 5, 6):  # both in file-then-line order
                    self.assertEqual([l.split(" ")[0] for l in ours], sorted(l.split(" ")[0] for l in ours))
                mine = [self.comparable(query, l) for l in ours]
                only_theirs = sorted(set(theirs) - set(mine))
                only_mine = sorted(set(mine) - set(theirs))
                expected = self.DIFFERENCES.get((query, name), ([], []))
                self.assertEqual(only_theirs, sorted(expected[0]))
                self.assertEqual(only_mine, sorted(self.comparable(query, l) for l in expected[1]))
                self.assertTrue(ours or theirs or query == 7, "a query that shows something")

    def test_text_searches_name_the_function_and_keep_tabs(self):
        ours = self.answer([VXR, "cscope", "-f", "t.vxr"], 4, "list_total")
        self.assertIn("list.c list_push 20 \tlist_total++;", ours)
        self.assertIn('main.c main 10 \tprintf("total\\t%d\\n", list_total);', ours)
        self.assertIn("list.c <unknown> 4 int list_total;\t/* every push */", ours)


def vim_with_cscope():
    vim = shutil.which("vim")
    if not vim:
        return None
    version = subprocess.run([vim, "--version"], capture_output=True).stdout
    return vim if b"+cscope" in version else None


def nvim_with_cscope():
    """Neovim up to 0.8 (Debian's 0.7): 0.9 removed the cscope commands."""
    nvim = shutil.which("nvim")
    if not nvim:
        return None
    r = subprocess.run([nvim, "--headless", "-u", "NONE", "-i", "NONE", "-c", 'if has("cscope") | q | else | cq | endif'],
                       stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
    return nvim if r.returncode == 0 else None


def editors():
    found = []
    if vim_with_cscope():
        found.append([vim_with_cscope(), "-u", "NONE", "-i", "NONE", "-N", "-es"])
    if nvim_with_cscope():
        found.append([nvim_with_cscope(), "--headless", "-u", "NONE", "-i", "NONE"])
    return found


@unittest.skipUnless(editors(), "no vim or neovim with cscope support")
class RealVim(Fixture):
    """Vim and Neovim with vxr-cscope as their cscope program, no wrapper:
    every letter of :cs find jumps where vxr's own first answer line says."""

    LETTERS = [("s", 0, "helper"), ("g", 1, "helper"), ("d", 2, "main"), ("c", 3, "helper"), ("t", 4, "return v"),
               ("e", 6, "coun[a-z]+"), ("f", 7, "b.h"), ("i", 8, "b.h"), ("a", 9, "counter")]

    def test_cs_find_every_letter(self):
        program = os.path.join(os.path.dirname(VXR), "vxr-cscope")
        self.assertTrue(os.path.exists(program), "the build makes the vxr-cscope link")
        for editor, (letter, query, name) in [(e, l) for e in editors() for l in self.LETTERS]:
            with self.subTest(editor=os.path.basename(editor[0]), letter=letter):
                first = self.vxr("cscope", "-d", "-f", self.db, "-L", f"-{query}", name).splitlines()[0].split(" ")
                want = [os.path.basename(first[0]), first[2] if query != 7 else "1"]
                out = os.path.join(self.dir, "vim-out.txt")
                subprocess.run([*editor, "-c", f"set csprg={program}", "-c", "set cscopequickfix=s-,g-,d-,c-,t-,e-,f-,i-,a-",
                                "-c", "cs add t.vxr",
                                "-c", f"redir! > {out}", "-c", f"silent! cs find {letter} {name}",
                                "-c", 'echo "AT" expand("%:t") line(".")', "-c", "redir END", "-c", "qa!"],
                               cwd=self.dir, stdin=subprocess.DEVNULL, timeout=60, check=True)
                with open(out) as f:
                    said = f.read()
                self.assertNotIn("E259", said)
                self.assertEqual(said.split("AT")[-1].split(), want, said)


XCSCOPE = "/usr/share/emacs/site-lisp/elpa/xcscope-1.0"

EMACS_SESSION = """
(require 'xcscope)
(setq cscope-program (getenv "VXR_CSCOPE"))
(defun wait-for-cscope ()
  (let ((n 0))
    (while (and (< n 300) (get-buffer-process (get-buffer "*cscope*")))
      (accept-process-output nil 0.1)
      (setq n (1+ n)))))
(find-file "a.c")
(cscope-find-global-definition "helper")
(wait-for-cscope)
(cscope-find-egrep-pattern "coun[a-z]+")
(wait-for-cscope)
(cscope-find-assignments-to-this-symbol "counter")
(wait-for-cscope)
(with-current-buffer "*cscope*" (princ (buffer-string)))
"""


@unittest.skipUnless(shutil.which("emacs") and os.path.isdir(XCSCOPE), "no emacs with xcscope (elpa-xcscope)")
class RealEmacs(Fixture):
    """Emacs in batch mode with xcscope and cscope-program set to vxr-cscope:
    its *cscope* buffer lists what the queries found."""

    def test_xcscope_finds_definitions_patterns_and_assignments(self):
        folder = os.path.join(self.dir, "emacs")
        os.makedirs(folder, exist_ok=True)
        shutil.copy(os.path.join(self.dir, "a.c"), folder)
        shutil.copy(os.path.join(self.dir, "b.h"), folder)
        subprocess.run([VXR, "index", "-o", "cscope.out", "a.c", "b.h"], cwd=folder, check=True, capture_output=True)
        with open(os.path.join(folder, "session.el"), "w") as f:
            f.write(EMACS_SESSION)
        r = subprocess.run(["emacs", "--batch", "-Q", "-L", XCSCOPE, "-l", "session.el"], cwd=folder,
                           env={**os.environ, "VXR_CSCOPE": os.path.join(os.path.dirname(VXR), "vxr-cscope")},
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
        self.assertEqual(r.returncode, 0, r.stderr)
        said = r.stdout.decode(errors="replace")
        self.assertRegex(said, r"helper\[4\] +static int helper\(int v\)")
        self.assertRegex(said, r"<unknown>\[10\] +static int counter;")
        self.assertRegex(said, r"bump\[11\] +void bump\(void\) \{ counter \+= 1; \}")
        self.assertEqual(said.count("Search complete"), 3, said)


if __name__ == "__main__":
    VXR = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
