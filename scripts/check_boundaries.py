#!/usr/bin/env python3
"""Checks that no COM method catches failures outside the error boundary.

Every COM method (a body defined with STDMETHODIMP, STDMETHODIMP_(type), STDMETHOD(name) or
STDMETHOD_(type, name)) answers through platform::com::Boundary or a wrapper of it (a function whose
name ends in Boundary or BoundaryWith: FlgBoundary, AdoBoundary, ...). A `try` in such a body is
allowed only inside the arguments of that call; one outside it catches some failures and lets the
others out as exceptions. Comments, string and character literals are skipped.

  scripts/check_boundaries.py            checks the code; exit 1 and a line per fault when one is found
  scripts/check_boundaries.py --count    also prints how many COM method bodies have no boundary call
  scripts/check_boundaries.py FILE...    checks these files only
  scripts/check_boundaries.py --self-test  runs the check on samples of what it must tell apart
"""
import os
import re
import sys

ROOTS = ("platform", "framework", "shared", "auctions", "zone", "host", "testing")
SOURCE = re.compile(r"\.(cpp|h)$")
HEADS = re.compile(r"\b(STDMETHODIMP_|STDMETHODIMP|STDMETHOD_|STDMETHOD)\b")
BOUNDARY = re.compile(r"Boundary(With)?$")
WORD = re.compile(r"[A-Za-z_][A-Za-z_0-9]*")


def strip(text):
    """The text with comments and literals blanked (newlines kept, so offsets and lines hold)."""
    out = list(text)
    i, n = 0, len(text)

    def blank(a, b):
        for k in range(a, b):
            if out[k] != "\n":
                out[k] = " "

    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            blank(i, j)
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            blank(i, j)
            i = j
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            m = re.match(r'R"([^()\\ ]{0,16})\(', text[i:])
            if not m:
                i += 1
                continue
            end = text.find(")" + m.group(1) + '"', i + m.end())
            end = n if end < 0 else end + len(m.group(1)) + 2
            blank(i + 1, end)
            i = end
        elif c in "\"'":
            # A digit separator (1'000) is not a literal.
            if c == "'" and i > 0 and text[i - 1].isalnum() and i + 1 < n and text[i + 1].isalnum() and \
                    re.match(r"[0-9A-Fa-fxXbB']", text[i - 1]):
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            blank(i + 1, min(j, n))
            i = j + 1
        else:
            i += 1
    return "".join(out)


def matching(text, i, open_c, close_c):
    """The offset just past the bracket that closes the one at i."""
    depth = 0
    for j in range(i, len(text)):
        if text[j] == open_c:
            depth += 1
        elif text[j] == close_c:
            depth -= 1
            if depth == 0:
                return j + 1
    return -1


def methods(text):
    """(offset of the head, body start, body end) of each COM method defined in the text."""
    for m in HEADS.finditer(text):
        i = m.end()
        if m.group(1) != "STDMETHODIMP":  # the macro's own parentheses
            while i < len(text) and text[i].isspace():
                i += 1
            if i >= len(text) or text[i] != "(":
                continue  # the macro's definition, or the word used otherwise
            i = matching(text, i, "(", ")")
            if i < 0:
                continue
        # The name, then the parameter list.
        p = text.find("(", i)
        stop = min([k for k in (text.find(";", i), text.find("{", i)) if k >= 0] or [len(text)])
        if p < 0 or p > stop:
            continue
        i = matching(text, p, "(", ")")
        if i < 0:
            continue
        # Qualifiers up to the body, or a declaration's end.
        while True:
            while i < len(text) and text[i].isspace():
                i += 1
            w = WORD.match(text, i)
            if w and w.group(0) in ("override", "final", "const", "noexcept", "volatile"):
                i = w.end()
                if w.group(0) == "noexcept" and text.startswith("(", i):
                    i = matching(text, i, "(", ")")
                continue
            break
        if i < len(text) and text[i] == "{":
            end = matching(text, i, "{", "}")
            if end > 0:
                yield m.start(), i, end


def faults(text, start, end):
    """Offsets of each `try` of the body that lies outside a boundary call's arguments, and
    whether the body calls a boundary at all."""
    stack = []  # for each open parenthesis: whether it is a boundary call's
    found = []
    called = False
    i = start
    while i < end:
        c = text[i]
        if c == "(":
            k = i - 1
            while k >= start and text[k].isspace():
                k -= 1
            j = k
            while j >= start and (text[j].isalnum() or text[j] == "_"):
                j -= 1
            name = text[j + 1:k + 1]
            inside = bool(name) and BOUNDARY.search(name) is not None
            called = called or inside
            stack.append(inside)
        elif c == ")":
            if stack:
                stack.pop()
        elif (c == "t" and text.startswith("try", i) and not (text[i - 1].isalnum() or text[i - 1] == "_")
              and not (i + 3 < len(text) and (text[i + 3].isalnum() or text[i + 3] == "_"))):
            if not any(stack):
                found.append(i)
            i += 3
            continue
        i += 1
    return found, called


def check_text(raw, path, report):
    text = strip(raw)
    bad, bare, total = 0, 0, 0
    for head, start, end in methods(text):
        total += 1
        found, called = faults(text, start, end)
        bare += 0 if called else 1
        for at in found:
            bad += 1
            name = re.sub(r"\s+", " ", text[head:start]).strip()[:100]
            report.append(f"{path}:{text.count(chr(10), 0, at) + 1}: try outside the error boundary in {name}")
    return bad, bare, total


def check(path, report):
    with open(path, encoding="utf-8", errors="replace") as f:
        return check_text(f.read(), path, report)


# What the check must tell apart: (source, tries outside a boundary, bodies).
SAMPLES = [
    ("STDMETHODIMP C::A(LONG a) {\n  try {\n    F();\n  } catch (const _com_error&) {\n    return E_FAIL;\n  }\n"
     "  return S_OK;\n}\n", 1, 1),
    ("STDMETHODIMP C::A(LONG a) {\n  return platform::com::Boundary([&]() -> HRESULT {\n    try {\n      F();\n"
     "    } catch (const _com_error&) {\n      return E_FAIL;\n    }\n    return S_OK;\n  });\n}\n", 0, 1),
    ("STDMETHODIMP C::A() {\n  return FlgBoundary(nullptr, [&] { try { F(); } catch (...) {} return S_OK; });\n}\n", 0, 1),
    ("STDMETHODIMP C::A() {\n  // try { in a comment\n  F(\"try {\", 'x');\n  return S_OK;\n}\n", 0, 1),
    ("struct S : I {\n  STDMETHOD(Get)(LONG* v) override {\n    try { *v = F(); } catch (...) { return E_FAIL; }\n"
     "    return S_OK;\n  }\n  STDMETHOD(Put)(LONG v) = 0;\n  STDMETHODIMP_(ULONG) AddRef() override { return 1; }\n};\n",
     1, 2),
    ("STDMETHODIMP C::A() {\n  auto retry = [] { return 1; };\n  entry(retry());\n  return S_OK;\n}\n", 0, 1),
]


def self_test():
    failed = 0
    for source, tries, bodies in SAMPLES:
        report = []
        bad, _, total = check_text(source, "sample", report)
        if (bad, total) != (tries, bodies):
            failed += 1
            print(f"check_boundaries: self-test: {bad} try and {total} bodies found, {tries} and {bodies} meant in:\n{source}",
                  file=sys.stderr)
    return 1 if failed else 0


def main(argv):
    if "--self-test" in argv:
        return self_test()
    count = "--count" in argv
    files = [a for a in argv if not a.startswith("--")]
    if not files:
        root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
        os.chdir(root)
        for top in ROOTS:
            for folder, _, names in os.walk(top):
                files += [os.path.join(folder, n) for n in sorted(names) if SOURCE.search(n)]
    report = []
    bad = bare = total = 0
    for path in sorted(files):
        b, n, t = check(path, report)
        bad, bare, total = bad + b, bare + n, total + t
    for line in report:
        print(line)
    if count:
        print(f"check_boundaries: {total} COM method bodies, {bare} without a boundary call, {bad} try outside one",
              flush=True)
    if bad:
        print(f"check_boundaries: {bad} try outside the error boundary (platform::com::Boundary)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
