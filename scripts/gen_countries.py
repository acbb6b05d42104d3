#!/usr/bin/env python3
"""Writes assets/json/config/choices_country.json from Debian's iso-codes data.

Every country of ISO 3166-1 becomes one choice of the address field's country list: the name people use
(the common name where ISO gives one, "Bolivia" rather than "Bolivia, Plurinational State of") and the
alpha-2 code as the stored value. Sorted by name, ignoring accents, so "Åland Islands" sits among the A's.

    apt-get install -y iso-codes      # provides /usr/share/iso-codes/json/iso_3166-1.json
    python3 scripts/gen_countries.py [--source FILE] [--output FILE]
"""
import argparse
import json
import pathlib
import sys
import unicodedata

DEFAULT_SOURCE = "/usr/share/iso-codes/json/iso_3166-1.json"
DEFAULT_OUTPUT = pathlib.Path(__file__).resolve().parent.parent / "assets/json/config/choices_country.json"


def sort_key(name):
    plain = unicodedata.normalize("NFKD", name)
    return "".join(c for c in plain if not unicodedata.combining(c)).casefold()


def choices(entries):
    result = [{"name": e.get("common_name", e["name"]), "value": e["alpha_2"]} for e in entries]
    result.sort(key=lambda choice: sort_key(choice["name"]))
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source", default=DEFAULT_SOURCE)
    parser.add_argument("--output", default=str(DEFAULT_OUTPUT))
    args = parser.parse_args()

    try:
        with open(args.source, encoding="utf-8") as source:
            entries = json.load(source)["3166-1"]
    except FileNotFoundError:
        sys.exit(f"{args.source} not found: install Debian's iso-codes package (apt-get install -y iso-codes)")

    countries = choices(entries)
    codes = [c["value"] for c in countries]
    if len(set(codes)) != len(codes):
        sys.exit("duplicate alpha-2 codes in the source")

    with open(args.output, "w", encoding="utf-8") as output:
        json.dump(countries, output, ensure_ascii=False, indent=2)
        output.write("\n")
    print(f"{len(countries)} countries written to {args.output}")


if __name__ == "__main__":
    main()
