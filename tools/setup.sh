#!/usr/bin/env bash
# Shared by ./run and ./test: installs the Debian packages that are missing, then configures and builds.
# Sourced, so it uses the caller's "set -e".

repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

tz_install_missing_packages() {
    local missing=()
    local pkg
    while read -r pkg; do
        [[ -z "$pkg" || "$pkg" == \#* ]] && continue
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done < "$repo_root/tools/packages.txt"
    if ((${#missing[@]})); then
        echo "Installing: ${missing[*]}"
        local sudo=""
        [[ $(id -u) -ne 0 ]] && sudo="sudo"
        $sudo apt-get update -q
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
    fi
}

tz_build() {
    local build_dir="${TZ_BUILD_DIR:-$repo_root/build}"
    # A fixed ccache folder, independent of HOME (the tests move HOME) and of the clone's folder.
    export CCACHE_DIR="${CCACHE_DIR:-/var/tmp/tarimzel-ccache}"
    export CCACHE_BASEDIR="$repo_root"
    # Debug information names the build folder; leaving it out of the hash lets clones share results.
    export CCACHE_NOHASHDIR=1
    export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"
    export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
    mkdir -p "$CCACHE_DIR"
    if [[ ! -f "$build_dir/build.ninja" ]]; then
        cmake -S "$repo_root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="${TZ_BUILD_TYPE:-RelWithDebInfo}" \
            -DTZ_USE_PCH="${TZ_USE_PCH:-ON}" -DTZ_SANITIZE="${TZ_SANITIZE:-OFF}" -DTZ_TSAN="${TZ_TSAN:-OFF}"
    fi
    # TZ_TARGETS (names separated by spaces) builds only those targets and what they need.
    local targets=()
    local target
    for target in ${TZ_TARGETS:-}; do
        targets+=(--target "$target")
    done
    cmake --build "$build_dir" -j "${TZ_JOBS:-$(nproc)}" "${targets[@]}"
}
