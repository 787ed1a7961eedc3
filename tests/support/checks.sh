# Sourced by the test scripts: status gathers the failures (the script ends with it), fail
# reports one, require_tools ends the script with SKIP when a tool is missing.
status="${status:-0}"

fail() {
  echo "FAIL: $*"
  status=1
}

# Ends the script with SKIP, and the status so far, when one of the tools is not installed.
require_tools() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "SKIP: $tool is not installed"
      exit "$status"
    fi
  done
}
