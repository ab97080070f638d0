#!/usr/bin/env bash
# Packs the release build into build/deb/zvtarnwick_<version>_<arch>.deb:
# the programs, the default class list and the sample log settings as
# conffiles, the systemd units and the service's tmpfiles.d rule, the
# manual pages, the bash completions, the copyright file, the changelog
# and the documentation. The version is the changelog's.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/release"
out="$root/build/deb"
packaging="$root/packaging"

version="$(dpkg-parsechangelog -l "$packaging/deb/changelog" -S Version)"
arch="$(dpkg --print-architecture)"
# The staging tree lies where dpkg-shlibdeps looks for a package's files.
tree="$out/debian/zvtarnwick"
rm -rf "$out/debian" "$out"/zvtarnwick_*.deb
mkdir -p "$tree"

DESTDIR="$tree" cmake --install "$build" --prefix /usr --component programs --strip >/dev/null
programs=()
for program in "$tree"/usr/bin/*; do
    programs+=("$(basename "$program")")
    # The compiler's notes are of no use to the installed program.
    strip --remove-section=.comment --remove-section=.note "$program"
done

install -D -m 0644 "$root/data/ZvTarnwick.cfg" "$tree/etc/zovrent/ZvTarnwick.cfg"
install -D -m 0644 "$packaging/wbem.reg" "$tree/etc/zovrent/wbem.reg"
install -D -m 0644 "$root/data/drift-ignore.cfg" "$tree/etc/zovrent/drift-ignore.cfg"
unitdir="$(pkg-config --variable=systemdsystemunitdir systemd)"
install -d "$tree$unitdir"
install -m 0644 "$packaging"/systemd/zvtarnwick.service "$packaging"/systemd/zvtarnwick.timer "$tree$unitdir/"
tmpfilesdir="$(pkg-config --variable=tmpfilesdir systemd)"
install -D -m 0644 "$packaging/tmpfiles/zvtarnwick.conf" "$tree$tmpfilesdir/zvtarnwick.conf"

# The completion of each program's options, where bash-completion looks.
install -d "$tree/usr/share/bash-completion/completions"
for program in "${programs[@]}"; do
    install -m 0644 "$packaging/bash-completion/$program" "$tree/usr/share/bash-completion/completions/$program"
done

# Manual pages carry the package's version and the changelog's date.
date="$(date -u -d "$(dpkg-parsechangelog -l "$packaging/deb/changelog" -S Date)" +%Y-%m-%d)"
install -d "$tree/usr/share/man/man1"
for program in "${programs[@]}"; do
    sed -e "s/@VERSION@/$version/g" -e "s/@DATE@/$date/g" "$packaging/man/$program.1" |
        gzip -9n >"$tree/usr/share/man/man1/$program.1.gz"
done
doc="$tree/usr/share/doc/zvtarnwick"
install -D -m 0644 "$packaging/deb/copyright" "$doc/copyright"
gzip -9n <"$packaging/deb/changelog" >"$doc/changelog.gz"
# The README and its pages, the larger ones compressed as Debian keeps
# documentation (the README's links name the uncompressed files).
install -d "$doc/docs"
for page in "$root/README.md" "$root"/docs/*.md; do
    target="$doc/${page#"$root/"}"
    if [ "$(stat -c %s "$page")" -gt 4096 ]; then
        gzip -9n <"$page" >"$target.gz"
        chmod 0644 "$target.gz"
    else
        install -m 0644 "$page" "$target"
    fi
done
# The example questions of the reader's database, as its manual names them,
# and the collector's units.
if [ -e "$tree/usr/bin/ZvTarnwickRead" ]; then
    install -d "$doc/examples/sqlite"
    install -m 0644 "$packaging"/examples/sqlite/*.sql "$doc/examples/sqlite/"
    install -d "$doc/examples/clickhouse"
    install -m 0644 "$packaging"/examples/clickhouse/*.sql "$doc/examples/clickhouse/"
    # The schemas the loader applies itself, to read or to apply by hand.
    install -d "$tree/usr/share/zvtarnwick"
    install -m 0644 "$root"/reader/store/sqlite-schema.sql "$root"/reader/store/clickhouse-schema.sql \
        "$root"/reader/store/clickhouse-cluster.sql "$tree/usr/share/zvtarnwick/"
    # The collector's units of load, report and metrics, and the alert rules.
    install -d "$doc/examples/systemd" "$doc/examples/prometheus"
    install -m 0644 "$packaging"/examples/systemd/* "$doc/examples/systemd/"
    install -m 0644 "$packaging"/examples/prometheus/*.yml "$doc/examples/prometheus/"
    install -m 0644 "$packaging/examples/README" "$doc/examples/README"
fi

# Depends: what the programs link against, and what they load at run time,
# which dpkg-shlibdeps cannot see.
install -d "$tree/DEBIAN"
printf 'Source: zvtarnwick\n\nPackage: zvtarnwick\nArchitecture: any\n' >"$out/debian/control"
binaries=()
for program in "${programs[@]}"; do
    binaries+=("-edebian/zvtarnwick/usr/bin/$program")
done
linked="$(cd "$out" && dpkg-shlibdeps -O "${binaries[@]}" | sed -n 's/^shlibs:Depends=//p')"
depends="$linked"
for loaded in zlib1g libsystemd0; do
    if ! grep -Eq "(^|, )$loaded( |,|$)" <<<"$depends"; then
        depends="${depends:+$depends, }$loaded"
    fi
done

reader=""
if [ -e "$tree/usr/bin/ZvTarnwickRead" ]; then
    reader=" .\n ZvTarnwickRead lists the snapshots in the journal, extracts their\n documents and loads their values into SQLite with their history."
fi
size="$(du -k -s --apparent-size --exclude=DEBIAN "$tree" | cut -f1)"
sed -e "s/@VERSION@/$version/" -e "s/@ARCH@/$arch/" -e "s/@SIZE@/$size/" -e "s/@DEPENDS@/$depends/" \
    -e "s/^@READER@\$/$reader/" -e '/^$/d' "$packaging/deb/control.in" >"$tree/DEBIAN/control"
install -m 0644 "$packaging/deb/conffiles" "$tree/DEBIAN/conffiles"
install -m 0755 "$packaging/deb/postinst" "$packaging/deb/prerm" "$packaging/deb/postrm" "$tree/DEBIAN/"
(cd "$tree" && find . -type f ! -path './DEBIAN/*' ! -path './etc/*' -printf '%P\0' | sort -z |
    xargs -0 md5sum) >"$tree/DEBIAN/md5sums"
chmod 0644 "$tree/DEBIAN/md5sums"

dpkg-deb --root-owner-group -Zxz --build "$tree" "$out/zvtarnwick_${version}_${arch}.deb" >/dev/null
echo "$out/zvtarnwick_${version}_${arch}.deb"
