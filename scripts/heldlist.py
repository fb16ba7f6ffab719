"""A check's list of today's exceptions that may only shrink.

Beside the list LIST lies LIST.held: a digest of each line the list held
when it was last shrunk. A line whose digest is not held (a line added, a
count raised) is refused; a held digest no line matches (a line taken out
or lowered by hand) asks for the check's --shrink, which writes the list and
its digests again from the lines that were held. So the list is written by
--shrink alone, and --shrink never writes a line the list did not hold.
"""
import hashlib
import os


def digest(line):
    return hashlib.sha256(line.encode("utf-8")).hexdigest()[:16]


def held_path(list_path):
    return list_path + ".held"


def read_held(list_path):
    """The held digests; None when the file is missing."""
    path = held_path(list_path)
    if not os.path.isfile(path):
        return None
    with open(path, encoding="utf-8") as f:
        return {line.strip() for line in f if line.strip() and not line.startswith("#")}


def write_held(list_path, lines):
    with open(held_path(list_path), "w", encoding="utf-8") as f:
        f.write("# Digests of the lines of %s it held when last shrunk (scripts/heldlist.py).\n"
                "# Written by the check's --shrink only: a line not held here is refused.\n"
                % os.path.basename(list_path))
        for d in sorted(digest(line) for line in lines):
            f.write(d + "\n")


def errors(list_path, lines, shrink_command):
    """What is wrong between the list's lines and the held digests."""
    name = os.path.basename(list_path)
    held = read_held(list_path)
    if held is None:
        return ["%s is missing: %s only shrinks against it" % (os.path.basename(held_path(list_path)), name)]
    out = ["%s: \"%s\" was not in the list before: the list only shrinks, fix the code instead" % (name, line)
           for line in lines if digest(line) not in held]
    matched = {digest(line) for line in lines}
    left = sorted(held - matched)
    if left:
        out.append("%s: %d line(s) taken out or lowered by hand: run %s" % (name, len(left), shrink_command))
    return out


def held_lines(list_path, lines):
    """The lines the held digests hold (none when no digests are kept)."""
    held = read_held(list_path) or set()
    return [line for line in lines if digest(line) in held]
