#!/usr/bin/env bash
# Checks that scripts/deps.sh names every Debian package the build used:
# each system header the compiler read (ninja's dependency log) and each
# system library on a link line must belong to a package of the list or to
# one those depend on (Depends and Pre-Depends, never Recommends). A package
# that only a hand install or a recommendation brought in would be missing on
# a fresh machine.
#   check-packages.sh [--without PKG]... BUILD_DIR
# --without drops a package from the list (to show what the check catches).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
without=()
while [ $# -gt 0 ]; do
  case "$1" in
    --without) without+=("${2:?package name}"); shift 2 ;;
    -*) echo "usage: $0 [--without PKG]... BUILD_DIR" >&2; exit 2 ;;
    *) break ;;
  esac
done
build="${1:?usage: $0 [--without PKG]... BUILD_DIR}"
[ -f "$build/build.ninja" ] || { echo "No build in $build" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The list, less what --without drops.
"$root/scripts/deps.sh" --list >"$work/listed"
for p in "${without[@]}"; do grep -vxF "$p" "$work/listed" >"$work/l2" || true; mv "$work/l2" "$work/listed"; done

# Every installed package with what it needs and what it provides.
dpkg-query -W -f='${db:Status-Abbrev}\t${Package}\t${Depends}, ${Pre-Depends}\t${Provides}\n' \
  | awk -F'\t' '$1 ~ /^ii/' | cut -f2- >"$work/installed"

# The list's closure over Depends and Pre-Depends among installed packages.
# Alternatives count when installed; a virtual name stands for its installed
# providers.
awk -F'\t' -v listed="$work/listed" '
  function add(p) { if (!(p in inset)) { inset[p] = 1; queue[++qn] = p } }
  function clean(n) { sub(/^[ \t]+/, "", n); sub(/[ \t(].*$/, "", n); sub(/:.*$/, "", n); return n }
  {
    pkg = $1; inst[pkg] = 1; deps[pkg] = $2
    n = split($3, pv, ","); for (i = 1; i <= n; i++) { v = clean(pv[i]); if (v != "") prov[v] = prov[v] " " pkg }
  }
  END {
    while ((getline p < listed) > 0) if (p != "") add(p)
    for (h = 1; h <= qn; h++) {
      n = split(deps[queue[h]], d, ",")
      for (i = 1; i <= n; i++) {
        m = split(d[i], alt, "|")
        for (j = 1; j <= m; j++) {
          a = clean(alt[j]); if (a == "") continue
          if (a in inst) add(a)
          if (a in prov) { k = split(prov[a], pp, " "); for (x = 1; x <= k; x++) add(pp[x]) }
        }
      }
    }
    for (p in inset) print p
  }' "$work/installed" | sort -u >"$work/closure"

# Headers the compiler read, and libraries named on link lines, outside the
# checkout and the build folder.
{
  ninja -C "$build" -t deps 2>/dev/null | awk '/^    \// { print substr($0, 5) }'
  find "$build" -name build.ninja -print0 | xargs -0 awk '
    /^  LINK_LIBRARIES = / {
      for (i = 3; i <= NF; i++) {
        t = $i
        if (t ~ /^\//) print t
        else if (t ~ /^-l/) print "lib:" substr(t, 3)
      }
    }'
} | sort -u >"$work/used.raw"

# -lNAME as the linker finds it.
: >"$work/used"
while IFS= read -r f; do
  case "$f" in
    lib:*)
      n="${f#lib:}"
      for ext in so a; do
        p="$(g++ -print-file-name="lib$n.$ext")"
        if [ "$p" != "lib$n.$ext" ]; then echo "$p" >>"$work/used"; break; fi
      done ;;
    *) echo "$f" >>"$work/used" ;;
  esac
done <"$work/used.raw"

# Paths as dpkg records them: "." and ".." folded, /lib, /bin and /sbin under
# /usr (the merged layout).
normalize() {
  awk '{
    n = split($0, s, "/"); k = 0
    for (i = 1; i <= n; i++) {
      if (s[i] == "" || s[i] == ".") continue
      if (s[i] == "..") { if (k > 0) k--; continue }
      o[++k] = s[i]
    }
    p = ""; for (i = 1; i <= k; i++) p = p "/" o[i]
    if (p ~ /^\/(lib|lib32|lib64|libx32|bin|sbin)\//) p = "/usr" p
    print p
  }'
}
normalize <"$work/used" | grep -v -e "^$root/" -e "^$(cd "$build" && pwd)/" | sort -u >"$work/used.norm"
# A file also counts by its resolved path (symlinks into another package).
xargs -d '\n' -r readlink -m -- <"$work/used.norm" >"$work/used.real"
paste "$work/used.norm" "$work/used.real" >"$work/used.pairs"

# Which package owns each path.
awk '{
    p = FILENAME; sub(/^.*\//, "", p); sub(/\.list$/, "", p); sub(/:.*$/, "", p)
    n = split($0, s, "/"); q = ""
    for (i = 1; i <= n; i++) if (s[i] != "") q = q "/" s[i]
    if (q ~ /^\/(lib|lib32|lib64|libx32|bin|sbin)\//) q = "/usr" q
    print q "\t" p
  }' /var/lib/dpkg/info/*.list >"$work/owners"

awk -F'\t' -v closure="$work/closure" -v owners="$work/owners" '
  BEGIN {
    while ((getline p < closure) > 0) ok[p] = 1
    while ((getline line < owners) > 0) { split(line, f, "\t"); own[f[1]] = own[f[1]] " " f[2] }
  }
  {
    path = $1; real = $2
    o = own[path]; if (o == "") o = own[real]
    if (o == "") { bad["(no Debian package)"] = path; next }
    n = split(o, ps, " "); good = 0
    for (i = 1; i <= n; i++) if (ps[i] in ok) good = 1
    if (!good) { if (!(ps[1] in bad)) bad[ps[1]] = path; count[ps[1]]++ }
  }
  END {
    fails = 0
    for (p in bad) {
      fails++
      if (p == "(no Debian package)")
        printf "check-packages: %s belongs to no Debian package\n", bad[p]
      else
        printf "check-packages: %s (and %d more files) comes from package %s: add it to scripts/deps.sh\n", bad[p], count[p] - 1, p
    }
    exit fails ? 1 : 0
  }' "$work/used.pairs" || {
  echo "check-packages: the build used files that scripts/deps.sh does not install on a fresh machine." >&2
  exit 1
}
echo "check-packages: every system header and library of the build comes from scripts/deps.sh's packages."
