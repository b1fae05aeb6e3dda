"""CHANGELOG.md as a Debian changelog: one entry for each released version,
newest first, its bullets under their headings ("Added: ..."). The entries
still under "Unreleased" belong to no version yet and are left out.
    python3 debian_changelog.py CHANGELOG.md MAINTAINER > changelog"""
import datetime
import email.utils
import re
import sys
import textwrap


def releases(text):
    """(version, date, [(heading, bullet text)]) for each released version."""
    found = []
    for block in re.split(r"^## ", text, flags=re.MULTILINE)[1:]:
        title, _, body = block.partition("\n")
        released = re.fullmatch(r"(\S+) - (\d{4}-\d{2}-\d{2})", title.strip())
        if not released:
            continue
        # A bullet ("- ...") or a paragraph of its own, such as the first
        # release's, runs to the next blank line, bullet or heading.
        bullets, heading, in_item = [], "", False
        for line in body.splitlines():
            if line.startswith("### "):
                heading, in_item = line[4:].strip(), False
            elif line.startswith("- ") or (line.strip() and not in_item):
                bullets.append([heading, line.removeprefix("- ").strip()])
                in_item = True
            elif line.strip():
                bullets[-1][1] += " " + line.strip()
            else:
                in_item = False
        found.append((released.group(1), released.group(2), bullets))
    return found


def main():
    text = open(sys.argv[1], encoding="utf-8").read()
    maintainer = sys.argv[2]
    for version, day, bullets in releases(text):
        print(f"hoverlink ({version}) unstable; urgency=medium\n")
        for heading, bullet in bullets:
            print(textwrap.fill(f"{heading}: {bullet}" if heading else bullet, width=78,
                                initial_indent="  * ", subsequent_indent="    ",
                                break_on_hyphens=False, break_long_words=False))
        when = datetime.datetime.fromisoformat(day).replace(tzinfo=datetime.timezone.utc)
        print(f"\n -- {maintainer}  {email.utils.format_datetime(when)}\n")


main()
