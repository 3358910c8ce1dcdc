#!/usr/bin/env python3
"""Says which tests the runs skipped and why, from CTest's JUnit results:
each test once, with the builds it was skipped in and the reason it gave,
and the unittest tests skipped inside a test file that passed.
Run by ./test at its end.

usage: skipped-tests.py SOURCE_DIR RESULTS.xml...   (a missing file is passed over)
"""

import os
import re
import sys
import xml.etree.ElementTree as ET


def reason(case):
    out = case.findtext("system-out") or ""
    # A script says "skipped: why"; GoogleTest writes "file:line: Skipped"
    # and the reason on the line after it.
    found = re.search(r"(?im)^skipped: *(\S.*)$", out) or re.search(r"(?m): Skipped\n(\S.*)$", out)
    if found:
        return found.group(1).strip()
    return case.find("skipped").get("message") or "no reason given"


# A test file that ran and passed may still have skipped some of its tests:
# unittest's verbose line for each.
UNITTEST_SKIP = re.compile(r"""(?m)^(\w+) \([\w.]+\) \.\.\. skipped (?:'(.*)'|"(.*)")$""")
# Without its verbose lines only the count is known.
UNITTEST_COUNT = re.compile(r"(?m)^(?:OK|FAILED) \(.*\bskipped=(\d+)\)$")


def main(source, paths):
    skipped = {}
    for path in paths:
        if not os.path.exists(path):
            continue
        build = os.path.relpath(os.path.dirname(os.path.abspath(path)), source)
        for case in ET.parse(path).getroot().iter("testcase"):
            if case.find("skipped") is not None:
                skipped.setdefault((case.get("name"), reason(case)), []).append(build)
                continue
            out = case.findtext("system-out") or ""
            named = UNITTEST_SKIP.findall(out)
            for method, quoted, double_quoted in named:
                why = quoted or double_quoted
                skipped.setdefault(("%s %s" % (case.get("name"), method), why), []).append(build)
            count = UNITTEST_COUNT.search(out)
            if count and not named:
                what = "%s, %s of its tests" % (case.get("name"), count.group(1))
                skipped.setdefault((what, "no reason printed (run it with -v)"), []).append(build)
    if not skipped:
        print("No test was skipped.")
        return
    print("%d test%s skipped:" % (len(skipped), "" if len(skipped) == 1 else "s"))
    for (name, why), builds in sorted(skipped.items()):
        print("  %s (%s): %s" % (name, ", ".join(builds), why))


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__.strip().splitlines()[-1])
    main(os.path.abspath(sys.argv[1]), sys.argv[2:])
