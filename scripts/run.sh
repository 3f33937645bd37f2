#!/usr/bin/env bash
# Set-up, build and start storehub on its embedded SQLite database in data/. Only storehub and
# what it links are built; it says on standard error where it listens and keeps its database and
# trace, and runs until Ctrl+C.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
echo "run: building storehub into build/ (the first time takes a few minutes)" >&2
"$root/scripts/build.sh" storehub
mkdir -p "$root/data"
export QUILLANE_HOME="$root/data"
export QUILLANE_REGISTRY_DIR="$root/data/registry"
exec "$root/build/store/server/service/storehub" "$@"
