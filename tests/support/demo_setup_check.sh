#!/usr/bin/env bash
# scripts/demo-setup with the build folder given as an absolute path, from
# another working folder: the demo is made and its source is listed.
set -euo pipefail
source_dir=$1
build_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
NEPHELON_BUILD_DIR=$build_dir "$source_dir/scripts/demo-setup" "$work/demo" >"$work/out.txt"
grep -q "simulated readings added for Demo Hill" "$work/out.txt"
"$build_dir/src/nephelon" source list --config "$work/demo/Nephelon.conf" | grep -q "Demo Hill"
echo "demo made with NEPHELON_BUILD_DIR=$build_dir"
