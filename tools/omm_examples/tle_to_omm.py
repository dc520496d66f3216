#!/usr/bin/env python3
"""Writes a three-line TLE catalogue as OMM JSON (an array) and OMM CSV with
the field names of the public catalogues, each value taken from the columns
of the element lines as written (no round trip through binary floating
point): angles and mean motion as their decimals, the epoch's day fraction
as exact microseconds (eight decimals of a day are whole microseconds).

Usage: tle_to_omm.py CATALOGUE.txt OUT.json OUT.csv
"""
import csv
import json
import sys
from datetime import datetime, timedelta
from fractions import Fraction

FIELDS = ["OBJECT_NAME", "OBJECT_ID", "EPOCH", "MEAN_MOTION", "ECCENTRICITY", "INCLINATION",
          "RA_OF_ASC_NODE", "ARG_OF_PERICENTER", "MEAN_ANOMALY", "EPHEMERIS_TYPE",
          "CLASSIFICATION_TYPE", "NORAD_CAT_ID", "ELEMENT_SET_NO", "REV_AT_EPOCH", "BSTAR",
          "MEAN_MOTION_DOT", "MEAN_MOTION_DDOT"]


def decimal(text):
    """A decimal field as a JSON number text without a leading '+' or blanks."""
    text = text.strip().lstrip("+")
    if text.startswith("."):
        text = "0" + text
    if text.startswith("-."):
        text = "-0" + text[1:]
    return text


def packed(text):
    """' 12345-3' (implied leading point, power of ten) as '0.12345e-3'."""
    text = text.strip()
    mantissa, exponent = text[:-2], int(text[-2:])
    sign = "-" if mantissa.startswith("-") else ""
    digits = mantissa.lstrip("+-")
    value = f"{sign}0.{digits}e{exponent}"
    return repr(float(value)) if float(value) != 0.0 else "0.0"


def record(name, line1, line2):
    year = int(line1[18:20])
    year += 2000 if year < 57 else 1900
    day_text = line1[20:32].strip()
    whole, fraction = day_text.split(".")
    microseconds = Fraction("0." + fraction) * 86400 * 10**6
    assert microseconds.denominator == 1, day_text
    epoch = datetime(year, 1, 1) + timedelta(days=int(whole) - 1, microseconds=int(microseconds))
    designator = line1[9:17].strip()
    launch_year = int(designator[:2])
    launch_year += 2000 if launch_year < 57 else 1900
    return {
        "OBJECT_NAME": name.strip(),
        "OBJECT_ID": f"{launch_year}-{designator[2:]}",
        "EPOCH": epoch.strftime("%Y-%m-%dT%H:%M:%S.%f"),
        "MEAN_MOTION": decimal(line2[52:63]),
        "ECCENTRICITY": decimal("." + line2[26:33]),
        "INCLINATION": decimal(line2[8:16]),
        "RA_OF_ASC_NODE": decimal(line2[17:25]),
        "ARG_OF_PERICENTER": decimal(line2[34:42]),
        "MEAN_ANOMALY": decimal(line2[43:51]),
        "EPHEMERIS_TYPE": line1[62].strip() or "0",
        "CLASSIFICATION_TYPE": line1[7].strip() or "U",
        "NORAD_CAT_ID": str(int(line1[2:7])),
        "ELEMENT_SET_NO": str(int(line1[64:68])),
        "REV_AT_EPOCH": str(int(line2[63:68])),
        "BSTAR": packed(line1[53:61]),
        "MEAN_MOTION_DOT": decimal(line1[33:43]),
        "MEAN_MOTION_DDOT": packed(line1[44:52]),
    }


def main():
    catalogue, json_file, csv_file = sys.argv[1:4]
    with open(catalogue) as f:
        lines = [line.rstrip("\n") for line in f if line.strip()]
    records = [record(*lines[k:k + 3]) for k in range(0, len(lines) - 2, 3)]
    text_fields = {"OBJECT_NAME", "OBJECT_ID", "EPOCH", "CLASSIFICATION_TYPE"}
    with open(json_file, "w") as out:
        out.write("[\n")
        for k, r in enumerate(records):
            items = ",\n".join(f'  "{key}": ' + (json.dumps(r[key]) if key in text_fields else r[key])
                               for key in FIELDS)
            out.write(" {\n" + items + "\n }" + (",\n" if k + 1 < len(records) else "\n"))
        out.write("]\n")
    with open(csv_file, "w", newline="") as out:
        writer = csv.DictWriter(out, fieldnames=FIELDS, lineterminator="\n")
        writer.writeheader()
        writer.writerows(records)


main()
