#!/usr/bin/env bash
# The whole fault campaign: every file-changing call of every scenario struck five ways (killed
# before it, killed after it, failed with ENOSPC, failed with EIO, the disk full from it on), and
# a thousand runs killed at random moments, each followed by a restart and a check of the
# journal, the reports and the user's files. Arguments go to grupmark_fault_campaign.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build"
cmake -S "$root" -B "$build" -DGRUPMARK_TESTS=ON >/dev/null
cmake --build "$build" --target grupmark_fault_campaign -j"$(nproc)" >/dev/null
exec "$build/grupmark_fault_campaign" --kinds kill-before,kill-after,enospc,eio,full \
  --random 1000 "$@"
