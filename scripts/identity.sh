#!/usr/bin/env bash
# scripts/identity.sh [--check]: writes identity.conf's maintainer, home page,
# clone URL and AppStream id into the files that must hold them as text:
# debian/control (Maintainer, Homepage, Vcs-Git), debian/copyright
# (Upstream-Contact, Source) and livetint's AppStream metadata (its id, the
# developer's id, the home page, and its file name, ID.metainfo.xml, in
# whichever folder of the tree holds it).
# --check changes nothing: it lists every file that disagrees with
# identity.conf, or that names an address, page or id of it that
# identity.conf no longer holds, and exits 1 if there is one.
set -euo pipefail
[ $# -eq 0 ] || { [ $# -eq 1 ] && [ "$1" = --check ]; } || { echo "usage: $0 [--check]" >&2; exit 2; }
check=$#
source_dir=$(cd "$(dirname "$0")/.." && pwd)
conf=$source_dir/identity.conf

value() {
  local v
  v=$(sed -n "s/^$1=//p" "$conf")
  [ -n "$v" ] && [ "$(wc -l <<<"$v")" -eq 1 ] || { echo "identity: identity.conf needs one $1=" >&2; exit 1; }
  printf '%s' "$v"
}
maintainer=$(value MAINTAINER) homepage=$(value HOMEPAGE) clone_url=$(value CLONE_URL) id=$(value APPSTREAM_ID)
[[ $maintainer =~ ^[^\<\>]+\ \<[^\<\>\ ]+@[^\<\>\ ]+\>$ ]] || { echo "identity: MAINTAINER is not 'Name <address>': $maintainer" >&2; exit 1; }
[[ $id =~ ^[A-Za-z0-9_-]+(\.[A-Za-z0-9_-]+){2,}$ ]] || { echo "identity: APPSTREAM_ID is not reverse-DNS: $id" >&2; exit 1; }
for url in "$homepage" "$clone_url"; do
  [[ $url =~ ^https://[^[:space:]\|\&\"\<\>]+$ ]] || { echo "identity: not an https URL: $url" >&2; exit 1; }
done
developer_id=${id%.*}

# Each file as it should read; sed's replacements escape what sed reads in them.
escape() { printf '%s' "$1" | sed 's/[\\&|]/\\&/g'; }
control() {
  sed -e "s|^Maintainer: .*|Maintainer: $(escape "$maintainer")|" \
      -e "s|^Homepage: .*|Homepage: $(escape "$homepage")|" \
      -e "s|^Vcs-Git: .*|Vcs-Git: $(escape "$clone_url")|" "$source_dir/debian/control"
}
copyright() {
  sed -e "s|^Upstream-Contact: .*|Upstream-Contact: $(escape "$maintainer")|" \
      -e "s|^Source: .*|Source: $(escape "$homepage")|" "$source_dir/debian/copyright"
}
metainfo_files=("$source_dir"/*/*.metainfo.xml)
[ ${#metainfo_files[@]} -eq 1 ] && [ -f "${metainfo_files[0]}" ] ||
  { echo "identity: not one FOLDER/*.metainfo.xml" >&2; exit 1; }
metainfo_dir=$(dirname "${metainfo_files[0]}")
metainfo() {
  sed -e "s|<id>[^<]*</id>|<id>$(escape "$id")</id>|" \
      -e "s|<developer id=\"[^\"]*\">|<developer id=\"$(escape "$developer_id")\">|" \
      -e "s|<url type=\"homepage\">[^<]*</url>|<url type=\"homepage\">$(escape "$homepage")</url>|" \
      "${metainfo_files[0]}"
}
metainfo_file=$metainfo_dir/$id.metainfo.xml

if [ "$check" = 0 ]; then
  new=$(control) && printf '%s\n' "$new" >"$source_dir/debian/control"
  new=$(copyright) && printf '%s\n' "$new" >"$source_dir/debian/copyright"
  new=$(metainfo) && printf '%s\n' "$new" >"${metainfo_files[0]}"
  [ "${metainfo_files[0]}" = "$metainfo_file" ] || mv "${metainfo_files[0]}" "$metainfo_file"
  echo "identity: debian/control, debian/copyright and ${metainfo_file#"$source_dir"/} written"
  exit 0
fi

failed=0
differs() { echo "identity: $1 disagrees with identity.conf:"; diff "$2" <(printf '%s\n' "$3") || true; failed=1; }
control | cmp -s "$source_dir/debian/control" - || differs debian/control "$source_dir/debian/control" "$(control)"
copyright | cmp -s "$source_dir/debian/copyright" - || differs debian/copyright "$source_dir/debian/copyright" "$(copyright)"
metainfo | cmp -s "${metainfo_files[0]}" - || differs "${metainfo_files[0]#"$source_dir"/}" "${metainfo_files[0]}" "$(metainfo)"
[ "${metainfo_files[0]}" = "$metainfo_file" ] ||
  { echo "identity: ${metainfo_files[0]#"$source_dir"/} is not named $id.metainfo.xml"; failed=1; }
for field in '^Maintainer: ' '^Homepage: ' '^Vcs-Git: '; do
  grep -q "$field" "$source_dir/debian/control" || { echo "identity: debian/control has no ${field#^}"; failed=1; }
done
for field in '^Upstream-Contact: ' '^Source: '; do
  grep -q "$field" "$source_dir/debian/copyright" || { echo "identity: debian/copyright has no ${field#^}"; failed=1; }
done

# No other file names the identity: the placeholders' domain, or this
# identity's address, page and id (the changelog's past entries may).
address=${maintainer##*<} address=${address%>}
strays=$(cd "$source_dir" && find . \( -name .git -o -path './build*' -o -path ./dist -o -path './obj-*' \
    -o -path ./debian/cvdemos -o -path ./debian/.debhelper -o -path ./debian/tmp \) -prune -o -type f -print |
  grep -v -x -F -e ./identity.conf -e ./scripts/identity.sh -e ./debian/control -e ./debian/copyright -e ./debian/changelog \
    -e "./${metainfo_files[0]#"$source_dir"/}" |
  xargs -d '\n' grep -l -I -F -e example.org -e "$address" -e "$homepage" -e "$clone_url" -e "$developer_id" 2>/dev/null || true)
if [ -n "$strays" ]; then
  echo "identity: these name the identity themselves (read identity.conf, or run scripts/identity.sh):"
  echo "$strays"
  failed=1
fi
[ "$failed" = 0 ] && echo "identity: every place agrees with identity.conf"
exit "$failed"
