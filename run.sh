#!/usr/bin/env bash
# Installs what is missing, builds Brenlow (Release) and starts the desktop program.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j2
if [ -x build/bin/brenlow ]; then
  exec build/bin/brenlow "$@"
fi
exec build/bin/brenlow-cli --help
