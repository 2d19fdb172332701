#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
# qmprog show --json against its schema in doc/, as a script reading it
# would rely on it: the schema is a sound draft 2020-12 schema, every file's
# output meets it, and output that breaks it is refused.
#   show_json_schema.py QMPROG SCHEMA
import json
import os
import random
import subprocess
import sys
import tempfile

try:
    import jsonschema
except ImportError:
    print("python3-jsonschema is not installed: the schema is not checked")
    sys.exit(77)

qmprog, schema_path = sys.argv[1], sys.argv[2]
with open(schema_path) as f:
    schema = json.load(f)
jsonschema.Draft202012Validator.check_schema(schema)
validator = jsonschema.Draft202012Validator(schema)

failed = False
with tempfile.TemporaryDirectory() as work:
    rng = random.Random(20)
    blocks = [bytes(128), b"\x00" + b"\xff" * 127]
    for _ in range(300):
        b = bytearray(rng.randbytes(128))
        b[0] &= 0xFE  # 0xFF first is no configuration
        blocks.append(bytes(b))
    names = []
    for i, b in enumerate(blocks):
        name = os.path.join(work, "cfg%03d" % i)
        with open(name, "wb") as f:
            f.write(b)
        names.append(name)
    out = subprocess.run([qmprog, "show", "--json", *names], check=True, capture_output=True, text=True).stdout
    shown = json.loads(out)
    if len(shown) != len(blocks):
        print("%d objects for %d files" % (len(shown), len(blocks)))
        failed = True
    errors = sorted(validator.iter_errors(shown), key=lambda e: list(e.path))
    for e in errors[:10]:
        print("%s: %s" % ("/".join(map(str, e.path)), e.message))
    failed = failed or bool(errors)

    # The schema refuses what a script could not rely on.
    def broken(change):
        doc = json.loads(json.dumps(shown[:1]))
        change(doc[0])
        return not validator.is_valid(doc)

    mutations = {
        "a capcode as text": lambda o: o["capcode1"].update(capcode="30018"),
        "a capcode past 21 bits": lambda o: o["capcode2"].update(capcode=2097152),
        "a switch as a word": lambda o: o["mail_alert"].update(on="ENABLE"),
        "a field without its text": lambda o: o["pocsag_signal_rate"].pop("text"),
        "a rate no pager has": lambda o: o["pocsag_signal_rate"].update(bps=9600),
        "a member no field has": lambda o: o.update(extra=1),
        "a missing field": lambda o: o.pop("date_display_format"),
        "four slots on capcode 5": lambda o: o["capcode5"].update(display=["numeric"] * 4),
        "an upper-case choice": lambda o: o["pocsag_signal_polarity"].update(value="NORMAL"),
        "a reminder off with a period": lambda o: o["reminder_alert"].update(on=False, minutes=2),
        "a password of decimal digits only": lambda o: o["pass_word1"].update(pager_password="47190"),
    }
    for what, change in mutations.items():
        if not broken(change):
            print("the schema takes %s" % what)
            failed = True

sys.exit(1 if failed else 0)
