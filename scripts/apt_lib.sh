# apt_get ARG...: apt-get that waits its turn instead of failing when another process
# (unattended-upgrades, a second script of ours, a person at the console) holds the package
# manager's locks. Sourced, not run.
#
# DPkg::Lock::Timeout makes apt-get wait for dpkg's locks, which every install takes. The
# lock of the package lists, which `apt-get update` takes, and of the download folder are
# not covered by it: apt-get gives up on them at once, saying "Could not get lock", so that
# refusal is retried here, every 5 s for up to 10 minutes, like dpkg's locks. Any other
# failure is final.
apt_lock_wait=600  # seconds
apt_lock_poll=5    # seconds between tries

apt_get() {
  local err started=$SECONDS code told=0
  err=$(mktemp)
  while :; do
    code=0
    # The C locale, so that the refusal reads the same whatever the machine's language.
    LC_ALL=C apt-get -o DPkg::Lock::Timeout=$apt_lock_wait "$@" 2>"$err" || code=$?
    if [ $code -ne 0 ] && [ $((SECONDS - started)) -lt $apt_lock_wait ] &&
      grep -q "Could not get lock" "$err"; then
      [ $told = 1 ] || echo "apt-get $*: another process holds the lock; waiting for it" >&2
      told=1
      sleep $apt_lock_poll
      continue
    fi
    cat "$err" >&2
    rm -f "$err"
    return $code
  done
}
