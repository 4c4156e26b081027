# Builds the libraries that Debian 12 has no suitable package of: ngtcp2 1.x for Linux, and
# everything for Windows. Sources come from Debian's archive, whose signed index vouches for them.
# Each recipe installs into $prefix, and runs again only when its text has changed.

mingw=x86_64-w64-mingw32

# An apt with a state of its own, which leaves the machine's sources alone.
source_apt() {
  local state=$cache/apt
  apt-get -qq -o Dir::Etc::sourcelist="$state/sources.list" -o Dir::Etc::sourceparts=- \
    -o Dir::State::lists="$state/lists" -o Dir::Cache="$state/cache" \
    -o APT::Sandbox::User="$(id -un)" -o APT::Update::Error-Mode=any "$@"
}

refresh_source_index() (
  local state=$cache/apt mirror suite
  mkdir -p "$state/lists/partial" "$state/cache"
  exec 8>"$state/lock" && flock 8
  [[ -z $(find "$state/fresh" -mmin -60 2>/dev/null) ]] || return 0
  mirror=$(apt-get indextargets --format '$(REPO_URI)' 'Origin: Debian' 'Label: Debian' | sed -n 1p)
  for suite in bookworm trixie; do
    echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg]" \
      "${mirror:?apt knows no Debian mirror; run apt-get update} $suite main"
  done >"$state/sources.list"
  retry source_apt update
  touch "$state/fresh"
)

# unpack_upstream SOURCE-PACKAGE/SUITE: leaves the sources as the current folder. A package is
# fetched file by file, because mirrors do not carry every file that its index names.
unpack_upstream() {
  refresh_source_index
  retry source_apt source --only-source --download-only --tar-only "$1"
  mkdir source
  tar -xf ./*.orig.tar.?z* --strip-components=1 -C source
  cd source
}

# The same, with Debian's patches.
unpack() {
  unpack_upstream "$1"
  retry source_apt source --only-source --download-only --diff-only "$1"
  tar -xf ./*.debian.tar.*
  local patch
  for patch in $(sed 's/#.*//' debian/patches/series 2>/dev/null); do
    patch -p1 <"debian/patches/$patch"
  done
}

cmake_install() {
  local toolchain=()
  [[ $target == linux ]] || toolchain=(--toolchain "$root/cmake/mingw_toolchain.cmake")
  cmake -B _build -G Ninja "${toolchain[@]}" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib "$@"
  cmake --build _build --target install
}

cross_configure() {
  PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig ./configure --host=$mingw CC=$mingw-gcc-posix \
    CXX=$mingw-g++-posix CFLAGS="-O2 -ffunction-sections" --prefix="$prefix" \
    --libdir="$prefix/lib" --enable-static --disable-shared --disable-dependency-tracking "$@"
}

recipe_ngtcp2() {
  unpack ngtcp2/trixie
  cmake_install -DENABLE_GNUTLS=ON -DENABLE_OPENSSL=OFF -DENABLE_SHARED_LIB=OFF \
    -DENABLE_STATIC_LIB=ON -DENABLE_LIB_ONLY=ON -DBUILD_TESTING=OFF
}

recipe_nettle() {
  unpack nettle/trixie
  cross_configure --enable-mini-gmp --disable-documentation --disable-openssl
  make -j"$(nproc)" libnettle.a libhogweed.a
  make install-here
}

recipe_gnutls() {
  unpack gnutls28/trixie
  cross_configure --disable-maintainer-mode --with-nettle-mini --with-included-libtasn1 \
    --with-included-unistring --without-{p11-kit,idn,tpm,tpm2,zlib,brotli,zstd} \
    --disable-{doc,tests,tools,cxx,nls,libdane,gost}
  make -j"$(nproc)" -C gl
  make -j"$(nproc)" -C lib
  make -C lib install
  # The header takes the library for a DLL, which breaks a static link.
  sed -i 's/__declspec(dllimport)//' "$prefix/include/gnutls/gnutls.h"
}

recipe_fmt() {
  unpack fmtlib/bookworm
  cmake_install -DFMT_TEST=OFF -DFMT_DOC=OFF
}

recipe_spdlog() {
  unpack spdlog/bookworm
  cmake_install -DSPDLOG_FMT_EXTERNAL=ON -DSPDLOG_BUILD_EXAMPLE=OFF -DSPDLOG_BUILD_TESTS=OFF
}

recipe_qrcodegen() {
  unpack_upstream qr-code-generator/bookworm
  $mingw-g++-posix -O2 -c cpp/qrcodegen.cpp
  $mingw-ar rcs "$prefix/lib/libqrcodegencpp.a" qrcodegen.o
  install -D -t "$prefix/include/qrcodegen" cpp/qrcodegen.hpp
}

recipe_googletest() { cmake_install -S /usr/src/googletest; }

# These serve both compilers, but MinGW must not see the rest of /usr/include.
recipe_headers() { ln -sfn -t "$prefix/include" /usr/include/{boost,nlohmann}; }

# build_libraries linux|windows RECIPE...
build_libraries() {
  local target=$1 prefix=$cache/$1 name stamp digest work
  shift
  mkdir -p "$prefix"/{include,lib,stamps}
  for name; do
    stamp=$prefix/stamps/$name
    digest=$(declare -f "recipe_$name" | sha256sum)
    (
      flock 9
      [[ $(<"$stamp") != "$digest" ]] || exit 0
      say "Building $name for $target (once; it is kept in $prefix)"
      work=$(mktemp -d)
      trap 'rm -rf "$work"' EXIT
      # A background job keeps "set -e" alive, which the left side of "||" would switch off.
      (cd "$work" && "recipe_$name") >"$stamp.log" 2>&1 &
      wait $! || {
        tail -n 20 "$stamp.log" >&2
        fail "$name could not be fetched or built. Check the network and $stamp.log, then try again."
      }
      echo "$digest" >"$stamp"
    ) 9>>"$stamp"
  done
}
