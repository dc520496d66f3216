#!/usr/bin/env python3
"""Reference states from python-sgp4's OMM reader for the element-set tests.

Usage: omm_oracle.py OUTPUT STRIDE TIMES FILE...
Each FILE (OMM CSV, XML, JSON or KVN, told by its extension) is read with
sgp4.omm (CSV, XML), the json module (JSON) or a KEY = value split (KVN), and
every STRIDE-th record (1: all) is initialised with sgp4.omm.initialize
(WGS-72, improved mode). TIMES is a comma-separated list of minutes since the
epoch. OUTPUT gets one line per record and time: file, catalogue number,
minutes, error code, x y z (km) and vx vy vz (km/s) in TEME, with the digits
that give back each double. Needs python3-sgp4; exits with status 3 without it.
"""
import json
import sys

try:
    from sgp4.api import Satrec
    from sgp4 import omm
except ImportError:
    sys.exit(3)


def kvn_records(path):
    records, fields = [], None
    with open(path) as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("COMMENT") or "=" not in line:
                continue
            key, value = (part.strip() for part in line.split("=", 1))
            if value.endswith("]") and "[" in value:
                value = value[: value.rindex("[")].strip()
            if key == "CCSDS_OMM_VERS" or fields is None:
                fields = {}
                records.append(fields)
            fields[key] = value
    return records


def records_of(path):
    if path.endswith(".csv"):
        with open(path) as f:
            return list(omm.parse_csv(f))
    if path.endswith(".xml"):
        return list(omm.parse_xml(path))
    if path.endswith(".json"):
        with open(path) as f:
            document = json.load(f)
        return document if isinstance(document, list) else [document]
    return kvn_records(path)


def main():
    output, stride, times = sys.argv[1], int(sys.argv[2]), [float(t) for t in sys.argv[3].split(",")]
    with open(output, "w") as out:
        for path in sys.argv[4:]:
            for fields in records_of(path)[::stride]:
                sat = Satrec()
                omm.initialize(sat, fields)
                for t in times:
                    error, r, v = sat.sgp4_tsince(t)
                    values = " ".join(repr(x) for x in list(r) + list(v))
                    out.write(f"{path} {fields['NORAD_CAT_ID']} {t!r} {error} {values}\n")


main()
