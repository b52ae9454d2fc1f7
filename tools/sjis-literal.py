#!/usr/bin/env python3
"""Prints a C string literal holding the Shift-JIS (CP932) bytes of a text.

Engine texts are Shift-JIS bytes at run time while sources are UTF-8; every
Japanese literal is written as the output of this tool, with the text itself
in a comment beside it. Non-ASCII bytes become three-digit octal escapes,
which (unlike \\x escapes) never swallow a following digit or letter.

    tools/sjis-literal.py 'システムの情報を出力します\\n'
"""
import sys


def literal(text: str) -> str:
    out = []
    for b in text.encode("cp932"):
        if b == 0x5C:
            out.append("\\\\")
        elif b == 0x22:
            out.append('\\"')
        elif b == 0x0A:
            out.append("\\n")
        elif b == 0x0D:
            out.append("\\r")
        elif b == 0x09:
            out.append("\\t")
        elif 0x20 <= b < 0x7F and b != 0x3F:
            out.append(chr(b))
        else:
            out.append("\\%03o" % b)
    return '"' + "".join(out) + '"'


if __name__ == "__main__":
    for arg in sys.argv[1:]:
        text = arg.encode("utf-8").decode("unicode_escape").encode("latin-1").decode("utf-8")
        print(literal(text))
