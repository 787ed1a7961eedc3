# Sourced by the test scripts: status gathers the failures (the script ends with it), fail
# reports one, skip ends it with a reason, require_tools skips it when a tool is missing.
status="${status:-0}"

fail() {
  echo "FAIL: $*"
  status=1
}

# The exit code that CTest counts as a skip.
skipped=77

# Ends the script with "SKIP: reason": as skipped when nothing failed so far, else as failed.
skip() {
  echo "SKIP: $*"
  [ "$status" -eq 0 ] && exit "$skipped"
  exit "$status"
}

# Skips the script when one of the tools is not installed.
require_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed"
  done
}
