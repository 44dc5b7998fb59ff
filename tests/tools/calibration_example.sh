#!/bin/bash
# Runs the worked calibration example of the top-level README, exactly the lines written there,
# in a scratch folder, and checks the amounts it gives the unknowns against the concentrations
# they were made with (within 1 %).
#     calibration_example.sh SOURCE_DIR ELX_DIR
set -euo pipefail
src=$1
elxdir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The indented lines between the markers are the commands.
sed -n '/<!-- calibration example: begin -->/,/<!-- calibration example: end -->/p' "$src/README.md" |
  sed -n 's/^    //p' >"$work/example.sh"
if [ ! -s "$work/example.sh" ]; then
  echo "README.md: no calibration example between its markers" >&2
  exit 1
fi
ln -s "$src/examples" "$work/examples"
cd "$work"
PATH="$elxdir:$PATH" bash -e example.sh >out.txt

python3 - out.txt lactose/truth.csv <<'PY'
import csv, os, sys
lines = open(sys.argv[1]).read().splitlines()
start = next((i for i, l in enumerate(lines) if l.startswith("file,")), None)
if start is None:
    sys.exit("no CSV table of integrate in the output:\n" + "\n".join(lines))
found = {}
for row in csv.DictReader(lines[start:]):
    if row["name"] != "lactose":
        continue
    stem = os.path.splitext(os.path.basename(row["file"]))[0]
    if stem in found:
        sys.exit("%s: lactose twice" % stem)
    if row["amount_unit"] != "mg/mL":
        sys.exit("%s: amount unit %r, not mg/mL" % (stem, row["amount_unit"]))
    found[stem] = float(row["amount"])
failed = False
for row in csv.DictReader(open(sys.argv[2])):
    truth = float(row["lactose"])
    got = found.get(row["file"])
    ok = got is not None and abs(got - truth) <= 0.01 * truth
    print("%s: %s (made with %g)%s" % (row["file"], got, truth, "" if ok else "  <- more than 1 % off"))
    failed = failed or not ok
sys.exit(1 if failed else 0)
PY
