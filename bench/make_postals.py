#!/usr/bin/env python3
"""Writes list answers for the benchmark into a folder laid out like the API.

    make_postals.py <folder> [records]

<folder>/api/v2/postals.json         a list of letters (compact JSON, ~300 bytes each)
<folder>/api/v2/mailbox/BENCH/postals the same bytes, where "postals" asks for them
<folder>/api/v2/mailboxes            a list of mailboxes of about the same size
"""
import json
import os
import random
import sys


def postal(i, rng):
    status = rng.choice([(100, "Aangemaakt"), (200, "In behandeling"), (300, "Verzonden"),
                         (900, "Geannuleerd")])
    return {
        "uuid": "%08x-%04x-4%03x-a%03x-%012x" % (i, i % 65536, i % 4096, (i * 7) % 4096, i * 31),
        "reference": "REF-%07d" % i,
        "customer_reference": "klant/%d \u00e9\u00e8 \"q\"" % (i * 13 % 100000),
        "type": {"code": "outbound_letter", "name": "Uitgaande brief"},
        "status": {"code": status[0], "name": status[1]},
        "pages": rng.randint(1, 12),
        "price": round(rng.uniform(0.5, 9.99), 2),
        "created_at": "2024-%02d-%02dT%02d:%02d:00+01:00" % (i % 12 + 1, i % 28 + 1, i % 24,
                                                            i % 60),
        "flags": [True, False, None],
    }


def mailbox(i, rng):
    return {
        "customer_code": "MB%06d" % i,
        "name": "Mailbox nummer %d van de afdeling \u00e9\u00e9n" % i,
        "sandbox": i % 3 == 0,
        "balance": {"current": round(rng.uniform(-50, 5000), 2),
                    "available": round(rng.uniform(0, 5000), 2)},
        "created_at": "2024-01-01T00:00:00Z",
        "address": {"street": "Dorpsstraat", "number": i, "postal_code": "1234AB",
                    "city": "Ergens"},
        "contacts": [{"name": "Iemand", "email": "iemand%d@example.nl" % i}],
    }


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def main():
    folder = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
    rng = random.Random(1)
    api = os.path.join(folder, "api", "v2")
    postals = json.dumps([postal(i, rng) for i in range(count)], ensure_ascii=False,
                         separators=(",", ":")).encode()
    write(os.path.join(api, "postals.json"), postals)
    write(os.path.join(api, "mailbox", "BENCH", "postals"), postals)
    mailboxes = json.dumps([mailbox(i, rng) for i in range(count)], ensure_ascii=False,
                           separators=(",", ":")).encode()
    write(os.path.join(api, "mailboxes"), mailboxes)
    print(len(postals))


if __name__ == "__main__":
    main()
