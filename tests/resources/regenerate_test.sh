#!/usr/bin/env bash
# Regenerates every medium into a scratch folder and compares each file
# byte for byte with the committed one: the generators are deterministic
# and the committed files are what they make.
set -euo pipefail
make_media=$1
source_dir=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$make_media" "$scratch"
count=0
while IFS= read -r -d '' file; do
  relative=${file#"$scratch"/}
  if ! cmp -s "$file" "$source_dir/$relative"; then
    echo "differs from the committed file: $relative"
    exit 1
  fi
  count=$((count + 1))
done < <(find "$scratch" -type f -print0)
if [ "$count" -lt 90 ]; then
  echo "only $count files were generated"
  exit 1
fi
echo "$count generated files match the committed ones"
