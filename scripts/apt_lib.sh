# apt_get ARG...: apt-get that waits its turn instead of failing when another process
# (unattended-upgrades, a second script of ours, a person at the console) holds the package
# manager's locks. Sourced, not run.
#
# DPkg::Lock::Timeout makes apt-get wait for dpkg's locks, which every install takes. The
# lock of the package lists, which `apt-get update` takes, and of the download folder are
# not covered by it: apt-get gives up on them at once, saying "Could not get lock", so that
# refusal is retried here, every 5 s for up to 10 minutes, like dpkg's locks. Any other
# failure is final.
apt_lock_wait=600

apt_get() {
  local err waited=0 code
  err=$(mktemp)
  while :; do
    code=0
    # The C locale, so that the refusal reads the same whatever the machine's language.
    LC_ALL=C apt-get -o DPkg::Lock::Timeout=$apt_lock_wait "$@" 2>"$err" || code=$?
    if [ $code -ne 0 ] && [ $waited -lt $apt_lock_wait ] && grep -q "Could not get lock" "$err"; then
      [ $waited -gt 0 ] || echo "apt-get $*: waiting for another process to release the lock" >&2
      sleep 5
      waited=$((waited + 5))
      continue
    fi
    cat "$err" >&2
    rm -f "$err"
    return $code
  done
}
