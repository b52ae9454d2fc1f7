#!/usr/bin/env python3
"""Checks that every Shift-JIS literal in the sources says what its comment says.

Japanese texts are written as string literals of octal escapes made by
tools/sjis-literal.py, with the readable text in a comment beside them. This
script finds every string literal (adjacent pieces joined, as the compiler
joins them) that holds an octal escape of a byte of 0x80 or more, finds its
comment and checks that the literal's bytes are the CP932 encoding of the
text written there.

The comment of a literal is the // comment after the code on a line of the
literal or of the rest of its statement, else the comment lines right above
the statement (statements on consecutive lines that hold such literals share
the comment above the first). In a comment, \\n, \\r, \\t, \\\\ and \\" stand
for what they stand for in a literal. When a comment holds texts in double
quotes, those are its texts; else the whole comment is, and so is each part
of it between " / " or " and " (one comment for several literals), and the
comment without an ASCII remark in parentheses at its end. A literal
matches when its text is one of those texts, or that text with only the
literal's final "\\r\\n" left out (log lines as Log.txt holds them), or with
only the literal's trailing spaces left out (formatters trim them from
comments).

A literal is taken for a byte sequence (a test of the multi-byte rules, not
a text) and not checked when its comment holds no Japanese text, or when it
is no valid CP932 and its comment speaks of a "lead byte" or of bytes that
are "no character". --verbose lists them.

    tools/check-sjis-literals.py [--verbose] [--self-test[=all]] [root]

--self-test also changes every byte of every checked literal in turn (one
bit flipped, or a space or line end put in its place; =all: every other
value) and makes sure the check then fails, so that no literal off by one
byte can pass.
Exits 1 listing every literal that does not match.
"""
import os
import re
import sys

SOURCE_FOLDERS = ["engine", "game", "tools", "tests", "bench", "fuzz"]
SOURCE_EXTENSIONS = (".cpp", ".h", ".cc", ".hpp", ".c")

SIMPLE_ESCAPES = {"n": 0x0A, "r": 0x0D, "t": 0x09, "0": 0x00, "\\": 0x5C, '"': 0x22, "'": 0x27,
                  "?": 0x3F, "a": 0x07, "b": 0x08, "f": 0x0C, "v": 0x0B}


class Literal:
    """One string-literal piece: its bytes, where it is, whether it used high octal escapes."""

    def __init__(self, data, start_line, end_line, high_octal):
        self.data = data
        self.start_line = start_line
        self.end_line = end_line
        self.high_octal = high_octal


def decode_escapes(body):
    """The bytes of a literal's body (between the quotes), and whether an octal escape gave 0x80+."""
    out = bytearray()
    high_octal = False
    i = 0
    raw = body.encode("utf-8")
    while i < len(raw):
        c = raw[i]
        if c != 0x5C:
            out.append(c)
            i += 1
            continue
        nxt = chr(raw[i + 1])
        if nxt in "01234567":
            j = i + 1
            while j < len(raw) and j < i + 4 and chr(raw[j]) in "01234567":
                j += 1
            value = int(raw[i + 1:j].decode(), 8)
            if value >= 0x80:
                high_octal = True
            out.append(value & 0xFF)
            i = j
        elif nxt == "x":
            j = i + 2
            while j < len(raw) and chr(raw[j]) in "0123456789abcdefABCDEF":
                j += 1
            out.append(int(raw[i + 2:j].decode(), 16) & 0xFF)
            i = j
        else:
            out.append(SIMPLE_ESCAPES.get(nxt, ord(nxt)))
            i += 2
    return bytes(out), high_octal


def tokenize(text):
    """Yields ('string', Literal), ('comment', (line, text, own_line)) and ('code', line) tokens."""
    i = 0
    line = 1
    n = len(text)
    line_has_code = False
    while i < n:
        c = text[i]
        if c == "\n":
            line += 1
            line_has_code = False
            i += 1
        elif c in " \t\r":
            i += 1
        elif text.startswith("//", i):
            end = text.find("\n", i)
            end = n if end < 0 else end
            yield "comment", (line, text[i + 2:end], not line_has_code)
            i = end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            body = text[i + 2:end - 2]
            yield "comment", (line, body, not line_has_code)
            line += text.count("\n", i, end)
            i = end
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            open_paren = text.find("(", i)
            delimiter = text[i + 2:open_paren]
            close = text.find(")" + delimiter + '"', open_paren)
            body = text[open_paren + 1:close]
            end = close + len(delimiter) + 2
            yield "string", Literal(body.encode("utf-8"), line, line + body.count("\n"), False)
            line += text.count("\n", i, end)
            line_has_code = True
            i = end
        elif c == '"' or c == "'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            if c == '"':
                data, high = decode_escapes(text[i + 1:j])
                yield "string", Literal(data, line, line, high)
            else:
                yield "code", line
            line_has_code = True
            i = j + 1
        else:
            j = i
            while j < n and text[j] not in "\n/\"' \t\r":
                j += 1
            if j == i:
                j = i + 1
            yield "code", line
            line_has_code = True
            i = j


class Group:
    """Adjacent literal pieces joined, with the comments that may belong to them."""

    def __init__(self, pieces):
        self.pieces = pieces
        self.data = b"".join(p.data for p in pieces)
        self.high_octal = any(p.high_octal for p in pieces)
        self.start_line = pieces[0].start_line
        self.end_line = pieces[-1].end_line
        self.trailing = []  # // comments after code on the lines of the group or of its statement end
        self.above = []     # comment lines right above the statement


def find_groups(text):
    tokens = list(tokenize(text))
    groups = []
    comments_by_line = {}
    own_line_comments = {}
    for kind, value in tokens:
        if kind == "comment":
            line, body, own_line = value
            (own_line_comments if own_line else comments_by_line).setdefault(line, []).append(body)
    i = 0
    while i < len(tokens):
        kind, value = tokens[i]
        if kind != "string":
            i += 1
            continue
        pieces = [value]
        j = i + 1
        while j < len(tokens) and tokens[j][0] in ("string", "comment"):
            if tokens[j][0] == "string":
                pieces.append(tokens[j][1])
            j += 1
        groups.append(Group(pieces))
        i = j
    lines = text.split("\n")
    literal_lines = set()
    for g in groups:
        if g.high_octal:
            literal_lines.update(range(g.start_line, g.end_line + 1))
    first_of = statement_starts(lines)
    for g in groups:
        # The // comment after the code on a line of the literal, else on a
        # later line of the same statement.
        for line in range(g.start_line, statement_end(lines, g.end_line) + 1):
            if line in comments_by_line:
                g.trailing = comments_by_line[line]
                break
        # The comment lines above the statement; statements of one block
        # without a blank line between them share the comment above the first.
        line = first_of.get(g.start_line, g.start_line) - 1
        while line >= 1 and line not in own_line_comments and line in literal_lines and line not in comments_by_line:
            line = first_of.get(line, line) - 1
        block = []
        while line in own_line_comments:
            block[:0] = own_line_comments[line]
            line -= 1
        g.above = block
    return groups


def code_of(line):
    return re.sub(r"//.*", "", line).strip()


def statement_starts(lines):
    """For every line, the first line of the statement or initialiser entry it continues.

    A line ending in ; { } or : ends a statement, and so does one ending in a
    comma outside parentheses (an entry of an initialiser list); a comma
    inside an open call only continues it.
    """
    first = {}
    current = 1
    depth = 0
    for number, content in enumerate(lines, start=1):
        stripped = code_of(content)
        bare = re.sub(r'"(?:[^"\\]|\\.)*"|\'(?:[^\'\\]|\\.)*\'', "", stripped)
        depth = max(0, depth + bare.count("(") - bare.count(")"))
        first[number] = current
        ends = stripped.endswith((";", "{", "}", ":")) or (stripped.endswith(",") and depth == 0)
        if stripped == "" or ends or stripped.startswith("#"):
            current = number + 1
            depth = 0
    return first


def statement_end(lines, line):
    """The last line of the statement or initialiser entry that line belongs to."""
    number = line
    while number <= len(lines) and number - line < 4:
        stripped = code_of(lines[number - 1])
        if stripped.endswith((";", "{", "}", "},", "};")) or stripped == "":
            return number
        number += 1
    return line


def comment_texts(comments):
    """The texts a comment gives: quoted texts if it has any, else the whole comment, split at / and 'and'."""
    texts = []
    for comment in comments:
        body = comment.strip("\n")
        if body.startswith(" "):
            body = body[1:]
        quoted = re.findall(r'"((?:[^"\\]|\\.)*)"', body)
        candidates = quoted if quoted else [body]
        for candidate in candidates:
            texts.append(candidate)
            # an ASCII remark in parentheses at the end says something about the text
            remark = re.match(r"^(.*\S) \([ -~]*\)$", candidate)
            if remark and has_japanese(remark.group(1)):
                texts.append(remark.group(1))
            for part in re.split(r" / | and ", candidate):
                if part != candidate:
                    texts.append(part)
    return [unescape(t) for t in texts]


def unescape(text):
    out = []
    i = 0
    while i < len(text):
        if text[i] == "\\" and i + 1 < len(text) and text[i + 1] in 'nrt\\"':
            out.append({"n": "\n", "r": "\r", "t": "\t", "\\": "\\", '"': '"'}[text[i + 1]])
            i += 2
        else:
            out.append(text[i])
            i += 1
    return "".join(out)


def has_japanese(text):
    return any(ord(ch) >= 0x80 for ch in text)


def matches(literal, text):
    """Whether the literal's text is the comment's text (see the module text for what may be left out)."""
    if literal == text:
        return True
    if literal.endswith("\r\n") and literal[:-2] == text:
        return True  # texts of the log file, written without their line end
    return literal.rstrip(" ") != literal and literal.rstrip(" ") == text.rstrip(" ")


def mentions_bytes(comments):
    return any(re.search(r"lead byte|no character", c) for c in comments)


def verdict(data, texts, comments):
    """'match', 'mismatch', or 'bytes' for a literal that is no text the convention covers."""
    if not any(has_japanese(t) for t in texts):
        return "bytes"
    try:
        literal = data.decode("cp932")
    except UnicodeDecodeError:
        return "bytes" if mentions_bytes(comments) else "mismatch"
    return "match" if any(matches(literal, t) for t in texts) else "mismatch"


def source_files(root):
    for folder in SOURCE_FOLDERS:
        for directory, _, names in os.walk(os.path.join(root, folder)):
            for name in sorted(names):
                if name.endswith(SOURCE_EXTENSIONS):
                    yield os.path.join(directory, name)


def main(argv):
    verbose = "--verbose" in argv
    every_value = "--self-test=all" in argv
    self_test = every_value or "--self-test" in argv
    args = [a for a in argv if not a.startswith("--")]
    root = args[0] if args else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    checked = 0
    skipped = []
    failures = []
    mutations = 0
    survivors = []
    for path in source_files(root):
        with open(path, encoding="utf-8") as f:
            text = f.read()
        where = os.path.relpath(path, root)
        for group in find_groups(text):
            if not group.high_octal:
                continue
            comments = group.trailing if group.trailing else group.above
            texts = comment_texts(comments)
            result = verdict(group.data, texts, comments)
            if result == "bytes":
                skipped.append((where, group.start_line, group.data))
                continue
            checked += 1
            if result == "mismatch":
                failures.append((where, group.start_line, group.data, texts))
                continue
            if self_test:
                for index in range(len(group.data)):
                    byte = group.data[index]
                    values = range(256) if every_value else {byte ^ bit for bit in (1, 2, 4, 0x20, 0x40, 0x80)} | {0x20, 0x0A, 0x0D}
                    for changed in values:
                        if changed == byte:
                            continue
                        mutant = group.data[:index] + bytes([changed]) + group.data[index + 1:]
                        mutations += 1
                        if verdict(mutant, texts, comments) != "mismatch":
                            survivors.append((where, group.start_line, index, mutant))
    for where, line, data, texts in failures:
        print(f"{where}:{line}: literal {show(data)} is not the CP932 text of its comment {texts!r}")
    for where, line, index, mutant in survivors:
        print(f"{where}:{line}: literal still matches with byte {index} changed: {show(mutant)}")
    if verbose:
        for where, line, data in skipped:
            print(f"{where}:{line}: not a text, not checked: {show(data)}")
    print(f"{checked} Shift-JIS literals checked, {len(failures)} mismatches, "
          f"{len(skipped)} byte sequences not checked"
          + (f", {mutations} one-byte changes all caught" if self_test and not survivors else ""))
    return 1 if failures or survivors else 0


def show(data):
    try:
        return repr(data.decode("cp932"))
    except UnicodeDecodeError:
        return repr(data)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
