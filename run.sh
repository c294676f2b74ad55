#!/usr/bin/env bash
# Installs what is missing, builds, and runs the main program with the given arguments.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh >&2
bash scripts/build.sh --target tabryn-cli >&2
exec ./build/apps/tabryn-cli/tabryn-cli "$@"
