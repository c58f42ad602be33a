#!/usr/bin/env bash
# Builds and runs benchmarks by name: tools/bench.sh extraction adding bitmap ... (no name: every one).
# Installs first the programs that some benchmarks measure themselves against, which neither the build nor
# the tests need (so they are not in packages.txt): vipsthumbnail (libvips-tools) and exiv2.
set -euo pipefail
source "$(dirname "$0")/setup.sh"
tz_install_missing_packages
anchors=()
for pkg in libvips-tools exiv2; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
        anchors+=("$pkg")
    fi
done
if ((${#anchors[@]})); then
    echo "Installing the benchmarks' anchors: ${anchors[*]}"
    sudo=""
    [[ $(id -u) -ne 0 ]] && sudo="sudo"
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${anchors[@]}"
fi
tz_build
build_dir="${TZ_BUILD_DIR:-$repo_root/build}"
names=("$@")
if ((${#names[@]} == 0)); then
    for f in "$build_dir"/bin/bench_*; do names+=("${f##*/bench_}"); done
fi
echo "Machine load before the run: $(uptime)"
for n in "${names[@]}"; do
    echo "== bench_$n"
    "$build_dir/bin/bench_$n"
done
