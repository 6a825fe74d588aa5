#!/usr/bin/env bash
# Runs `make test` as a new user would, on a freshly installed Debian 12 in a chroot: debootstrap
# minbase, then only make, git and ca-certificates; the project installs everything else itself.
# Usage (as root): scripts/macchina-nuova.sh CARTELLA [RAMO]
# CARTELLA must lie outside the repository; the committed state of RAMO (default: the current
# branch) is cloned into the chroot. The log of the run is CARTELLA/make-test.log; JOBS, when set,
# is passed to make test.
set -euo pipefail

[ "$(id -u)" -eq 0 ] || { echo "macchina-nuova.sh: va eseguito come root" >&2; exit 1; }
[ $# -ge 1 ] || { echo "uso: $0 CARTELLA [RAMO]" >&2; exit 2; }
progetto=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
ramo=${2:-$(git -C "$progetto" rev-parse --abbrev-ref HEAD)}
mkdir -p "$1"
cartella=$(cd "$1" && pwd)
radice=$cartella/radice
case "$cartella/" in "$progetto"/*) echo "CARTELLA è dentro il repository" >&2; exit 2 ;; esac
[ ! -e "$radice" ] || { echo "$radice esiste già: usa una cartella nuova" >&2; exit 2; }

command -v debootstrap >/dev/null || apt-get install -y -qq debootstrap >/dev/null

smonta() { umount -R "$radice/dev" "$radice/sys" "$radice/proc" 2>/dev/null || true; }
trap smonta EXIT

inizio=$(date +%s)
debootstrap --variant=minbase bookworm "$radice" http://deb.debian.org/debian >"$cartella/debootstrap.log"
cp /etc/resolv.conf "$radice/etc/resolv.conf"

mount -t proc proc "$radice/proc"
mount -t sysfs sys "$radice/sys"
mount --rbind /dev "$radice/dev"
mount --make-rslave "$radice/dev"

git clone -q --branch "$ramo" "$progetto" "$radice/root/controllo"

in_chroot() {
  chroot "$radice" /usr/bin/env -i HOME=/root TERM=dumb LANG=C.UTF-8 \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"
}
in_chroot apt-get update -qq
DEBIAN_FRONTEND=noninteractive in_chroot apt-get install -y -qq make git ca-certificates >/dev/null
pronta=$(date +%s)

esito=0
in_chroot bash -c "cd /root/controllo && time make test ${JOBS:+JOBS=$JOBS}" >"$cartella/make-test.log" 2>&1 || esito=$?
fine=$(date +%s)

echo "macchina pronta in $((pronta - inizio)) s; make test in $((fine - pronta)) s, esito $esito"
grep -E 'tests passed|Total Test time|Skipped|\*\*\*Failed|^real' "$cartella/make-test.log" || true
exit "$esito"
