#!/bin/sh
# The package's maintainer scripts against stand-ins of the system tools, which log each call:
# postinst makes the group, then the stations' system user in it, then the override, then the
# card locks' folder, and sets the capability last (a change of group drops it); run again (an
# upgrade, a reconfigure) it keeps the administrator's override, the group and the user;
# without the real-ports program it makes the group and the user only; a remove keeps the
# override, a purge takes it back.
#   maintainer_scripts_test.sh SOURCE_DIR
set -eu
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
: > "$work/program"
log="$work/log"

# Each stand-in logs its name and arguments; the state files say what exists.
for tool in getent addgroup adduser dpkg-statoverride systemd-tmpfiles setcap; do
  cat > "$work/bin/$tool" <<STUB
#!/bin/sh
echo "$tool \$*" >> "$log"
case "$tool \$1" in
  "getent group") [ -e "$work/group" ] ;;
  "getent passwd") [ -e "$work/user" ] ;;
  "addgroup --quiet") touch "$work/group" ;;
  "adduser --quiet") [ -e "$work/group" ] && touch "$work/user" ;;
  "dpkg-statoverride --list") [ -e "$work/override" ] ;;
  "dpkg-statoverride --update") touch "$work/override" ;;
  "dpkg-statoverride --remove") rm -f "$work/override" ;;
esac
STUB
  chmod +x "$work/bin/$tool"
done

for script in postinst postrm; do
  sed "s|/usr/bin/tavelor|$work/program|g" "$source_dir/packaging/debian/$script" > "$work/$script"
done

expect() {
  if [ "$(cat "$log")" != "$1" ]; then
    printf 'after %s, the calls were:\n%s\nexpected:\n%s\n' "$2" "$(cat "$log")" "$1" >&2
    exit 1
  fi
  : > "$log"
}

: > "$log"
PATH="$work/bin:$PATH" sh "$work/postinst" configure
expect "getent group tavelor
addgroup --quiet --system tavelor
getent passwd tavelor
adduser --quiet --system --ingroup tavelor --home /var/lib/tavelor --no-create-home tavelor
dpkg-statoverride --list $work/program
dpkg-statoverride --update --add root tavelor 0754 $work/program
systemd-tmpfiles --create tavelor.conf
setcap cap_sys_rawio+p $work/program" "the first configure"

PATH="$work/bin:$PATH" sh "$work/postinst" configure 0.1.0
expect "getent group tavelor
getent passwd tavelor
dpkg-statoverride --list $work/program
systemd-tmpfiles --create tavelor.conf
setcap cap_sys_rawio+p $work/program" "a second configure"

# Where the real-ports program is not built, the services still need their user and group.
rm -f "$work/group" "$work/user"
mv "$work/program" "$work/program.away"
PATH="$work/bin:$PATH" sh "$work/postinst" configure
expect "getent group tavelor
addgroup --quiet --system tavelor
getent passwd tavelor
adduser --quiet --system --ingroup tavelor --home /var/lib/tavelor --no-create-home tavelor" "a configure without the real-ports program"
mv "$work/program.away" "$work/program"

PATH="$work/bin:$PATH" sh "$work/postrm" remove
expect "" "remove"
[ -e "$work/override" ] || { echo "a remove took the override" >&2; exit 1; }
PATH="$work/bin:$PATH" sh "$work/postrm" purge
expect "dpkg-statoverride --list $work/program
dpkg-statoverride --remove $work/program" "purge"
[ -e "$work/group" ] || { echo "postrm removed the group" >&2; exit 1; }
echo "maintainer scripts: ok"
