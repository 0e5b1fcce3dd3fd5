#!/bin/sh
# The damage and crash campaigns at full size (the suite runs short ones):
#   scripts/campaigns.sh [BUILD_DIR] [DAMAGE_CASES] [KILLS]
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build}
cmake --build "$BUILD" --target damage_campaign crash_campaign
"$BUILD/tests/damage_campaign" "${2:-5000}" "$(date +%s)"
"$BUILD/tests/crash_campaign" "${3:-500}" "$(date +%s)"
