# The checks' own small harness, sourced by the tests of this folder: `expect NAME COMMAND...`
# runs one check and prints its outcome; `expect_summary` prints the count and fails if any did.
passed=0
failed=0
expect() {
  local name=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
    echo "ok      $name"
  else
    failed=$((failed + 1))
    echo "FAILED  $name"
  fi
}
expect_summary() {
  echo "$passed passed, $failed failed"
  ((failed == 0))
}
