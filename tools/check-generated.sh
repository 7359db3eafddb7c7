#!/usr/bin/env bash
# Fails when regenerating a committed generated file would change it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
status=0
if [ -f /usr/share/unicode/DerivedCoreProperties.txt ] && [ -f "$root/shared/gen/gen_unicode_tables.py" ]; then
  python3 "$root/shared/gen/gen_unicode_tables.py" --check || status=1
fi
for gen in "$root"/syntax/gen/*.py; do
  [ -f "$gen" ] || continue
  python3 "$gen" --check || status=1
done
exit $status
